#pragma once
// What a call of the history gives back: its result, or why it failed in words a front end says.
// Every call returns one and none throws, so that no failure of the history's file (a damaged
// page, a full disk, memory that ran out) reaches a run.
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <variant>

#include "measure/text/messages.h"

namespace measure {

// A call that has nothing to give back but that it was done.
struct Done {};

template <class T>
class Result : public std::variant<T, std::string> {
public:
    using std::variant<T, std::string>::variant;

    bool ok() const { return this->index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(*this); }
    const T& value() const { return std::get<0>(*this); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    // Why it failed; empty for a result.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(*this);
    }
};

// Runs `step`, which gives a T or throws: what it gave, or what it threw as the failure.
template <class T, class Step>
Result<T> attempt(Step step) noexcept {
    try {
        return Result<T>(std::in_place_index<0>, step());
    } catch (const std::bad_alloc&) {
        return Result<T>(std::in_place_index<1>, messages::kHistoryUnknownFailure);
    } catch (const std::exception& failure) {
        try {
            return Result<T>(std::in_place_index<1>, failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return Result<T>(std::in_place_index<1>, messages::kHistoryUnknownFailure);
}

}  // namespace measure
