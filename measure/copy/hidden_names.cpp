#include "measure/copy/hidden_names.h"

#include <map>
#include <mutex>

namespace measure {
namespace {

struct Held {
    std::mutex lock;
    unsigned long next = 1;
    std::map<unsigned long, std::string> names;  // by id: in the order they were made
};

// Never destroyed: a copy left running may let go of its name as the program ends.
Held& held() {
    static Held* const all = new Held;
    return *all;
}

}  // namespace

void HeldHiddenName::hold(const std::string& name) {
    letGo();
    Held& all = held();
    const std::lock_guard<std::mutex> locked(all.lock);
    id_ = all.next++;
    all.names.emplace(id_, name);
}

void HeldHiddenName::letGo() {
    if (id_ == 0) return;
    Held& all = held();
    const std::lock_guard<std::mutex> locked(all.lock);
    all.names.erase(id_);
    id_ = 0;
}

std::vector<std::string> hiddenNamesHeld() {
    Held& all = held();
    const std::lock_guard<std::mutex> locked(all.lock);
    std::vector<std::string> names;
    for (const auto& [id, name] : all.names) names.push_back(name);
    return names;
}

}  // namespace measure
