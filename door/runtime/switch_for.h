// A value of the door's state switched for a scope: the earlier value comes back when the scope
// ends, however it ends; when the program ends inside it, that is as the stack unwinds, before
// the shutdown runs.
#pragma once

#include <utility>

namespace bk {

// `state` holds `value` for the guard's life and gets its earlier value back after.
template <typename T>
class SwitchFor {
 public:
  SwitchFor(T& state, T value) : state_(state), saved_(std::exchange(state, std::move(value))) {}
  ~SwitchFor() { state_ = saved_; }
  SwitchFor(const SwitchFor&) = delete;
  SwitchFor& operator=(const SwitchFor&) = delete;

  // The value the state had before the switch.
  const T& Saved() const { return saved_; }

 private:
  T& state_;
  const T saved_;
};

}  // namespace bk
