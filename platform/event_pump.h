#pragma once

#include <functional>
#include <utility>

namespace norvel {

// Lets the window handle its waiting events at the points where the installation run allows it.
// While events are handled the user may end the program; the run asks afterwards and stops.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles the waiting window events once; handlers may run meanwhile.
  virtual void processPendingEvents() = 0;
  // True once the user has ended the program (the close button or the close box).
  virtual bool endRequested() const = 0;
};

// For runs without a window. Tests hand it what "the user" does at a processing point: the
// callback gets the number of the point (1 for the first) and may call window handlers or end().
class ScriptedEventPump : public EventPump {
 public:
  ScriptedEventPump() = default;
  explicit ScriptedEventPump(std::function<void(int)> atPoint) : atPoint_(std::move(atPoint)) {}

  void processPendingEvents() override {
    ++calls_;
    if (atPoint_) atPoint_(calls_);
  }
  bool endRequested() const override { return ended_; }
  void end() { ended_ = true; }
  int calls() const { return calls_; }

 private:
  std::function<void(int)> atPoint_;
  int calls_ = 0;
  bool ended_ = false;
};

}  // namespace norvel
