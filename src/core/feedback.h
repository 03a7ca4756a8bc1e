#pragma once
// The two sounds that answer a key: the blip confirms, the blop refuses.
// Code below the user interface (the view refusing to scroll past an edge)
// only needs to make them, not to know how they are played.

namespace veldra::core {

class Feedback {
 public:
  virtual ~Feedback() = default;
  virtual void blip() = 0;
  virtual void blop() = 0;
};

}  // namespace veldra::core
