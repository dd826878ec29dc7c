#include "window/source_sizing.h"

#include <QMetaObject>

#include "measure/text/messages.h"

SourceSizing::SourceSizing(measure::FileSystem& files, QObject* parent) : QObject(parent), files_(files) {}

SourceSizing::~SourceSizing() {
    for (auto& [number, lookup] : lookups_) lookup.request_stop();
    lookups_.clear();  // each joined: what they posted goes with this object
}

void SourceSizing::lookUp(const std::string& path) {
    drop();
    const unsigned number = ++last_;
    lookups_.emplace(number, std::jthread([this, number, path](std::stop_token stop) {
                         measure::ChosenSize size;
                         try {
                             size = measure::lookUpChosenSource(files_, path, stop);
                         } catch (...) {  // no memory for the walk: the size is not known, and the thread ends well
                             size = {std::nullopt, measure::messages::kSizeFailed};
                         }
                         QMetaObject::invokeMethod(
                             this, [this, number, size] { answered(number, size); }, Qt::QueuedConnection);
                     }));
    waited_ = number;  // once its thread runs: one that could not be started is waited for by no one
}

void SourceSizing::drop() {
    waited_ = 0;
    for (auto& [number, lookup] : lookups_) lookup.request_stop();
}

void SourceSizing::answered(unsigned number, const measure::ChosenSize& size) {
    lookups_.erase(number);  // it has posted its answer, its last step: the join is at once
    if (number != waited_) return;
    waited_ = 0;
    emit found(size);
}
