/*
 * Holds the source size for the whole program, 0 until set.
 */
#include "measure/run/source_file_size.h"

double SourceFileSize = 0;
