// A value of the door's state switched for a scope: the earlier value comes back when the scope
// ends, and before the shutdown when the program ends inside it.
#pragma once

#include <utility>

#include "door/runtime/ending.h"

namespace bk {

// `state` holds `value` for the guard's life and gets its earlier value back after.
template <typename T>
class SwitchFor {
 public:
  SwitchFor(T& state, T value)
      : state_(state),
        saved_(std::exchange(state, std::move(value))),
        undo_([this] { state_ = saved_; }) {}

  // The value the state had before the switch.
  const T& Saved() const { return saved_; }

 private:
  T& state_;
  const T saved_;
  ScopedUndo undo_;
};

}  // namespace bk
