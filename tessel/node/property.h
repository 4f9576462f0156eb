#pragma once

namespace tessel {

// A readable and writable stored value, such as one setting.
template <class T>
class Property {
 public:
  virtual ~Property() = default;
  virtual T get() const = 0;
  virtual void set(T value) = 0;
};

}  // namespace tessel
