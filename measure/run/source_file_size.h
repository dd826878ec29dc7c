#pragma once

// Size in bytes of the source last looked up; the rate of a transfer is computed from it.
extern double SourceFileSize;
