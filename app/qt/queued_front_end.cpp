#include "app/qt/queued_front_end.h"

#include <QMetaObject>
#include <QObject>

#include "app/qt/window_thread.h"

namespace norvel {

template <class Change>
void QueuedFrontEnd::change(Change&& apply) {
  std::lock_guard<std::mutex> hold(lock_);
  apply(waiting_);
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(
      window_, [this] { handOver(); }, Qt::QueuedConnection);
}

void QueuedFrontEnd::handOver() {
  Waiting taken;
  {
    std::lock_guard<std::mutex> hold(lock_);
    taken = std::move(waiting_);
    waiting_ = Waiting{};
    posted_ = false;
  }
  if (taken.minimum) shown_.setProgressMinimum(*taken.minimum);
  if (taken.maximum) shown_.setProgressMaximum(*taken.maximum);
  if (taken.value) shown_.setProgressValue(*taken.value);
  if (taken.bytes) shown_.setCopiedBytes(taken.bytes->first, taken.bytes->second);
  if (taken.status) shown_.setStatusText(*taken.status);
}

void QueuedFrontEnd::setStatusText(const std::string& text) {
  change([&](Waiting& waiting) { waiting.status = text; });
}

void QueuedFrontEnd::setProgressMaximum(double value) {
  change([&](Waiting& waiting) { waiting.maximum = value; });
}

void QueuedFrontEnd::setProgressMinimum(double value) {
  change([&](Waiting& waiting) { waiting.minimum = value; });
}

void QueuedFrontEnd::setProgressValue(double value) {
  change([&](Waiting& waiting) { waiting.value = value; });
}

void QueuedFrontEnd::setCopiedBytes(std::uint64_t done, std::uint64_t total) {
  change([&](Waiting& waiting) { waiting.bytes = std::make_pair(done, total); });
}

void QueuedFrontEnd::focusBox(SettingBox box) {
  // After what the run showed before it: the event that hands that over is already waiting.
  QMetaObject::invokeMethod(
      window_, [this, box] { shown_.focusBox(box); }, Qt::QueuedConnection);
}

MessageAnswer QueuedFrontEnd::show(const MessageText& text, MessageButtons buttons,
                                   const std::string& caption) {
  // The call is queued behind the event that hands over what the run set before: the status line
  // the message follows is shown first.
  MessageAnswer answer = MessageAnswer::Ok;
  callOnWindowThread([&] { answer = shown_.show(text, buttons, caption); });
  return answer;
}

}  // namespace norvel
