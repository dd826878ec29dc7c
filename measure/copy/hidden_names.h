#pragma once
// The hidden names the program's copies hold in destination folders at this moment: a file or a
// folder in the making under ".transfer-speed-XXXXXXXX". Each is its maker's to remove, and it
// does; a front end looks here only when it leaves a copy that does not answer a stop (its file
// system stopped answering), to say which names may remain until that copy ends.
#include <string>
#include <vector>

namespace measure {

// One name, held from hold() until it is let go or the guard goes. Any thread.
class HeldHiddenName {
public:
    HeldHiddenName() = default;
    HeldHiddenName(const HeldHiddenName&) = delete;
    HeldHiddenName& operator=(const HeldHiddenName&) = delete;
    ~HeldHiddenName() { letGo(); }

    void hold(const std::string& name);
    void letGo();

private:
    unsigned long id_ = 0;  // 0 while nothing is held
};

// The names held now, oldest first.
std::vector<std::string> hiddenNamesHeld();

}  // namespace measure
