// Closures and weak callbacks: a callback bound weakly to an object runs only
// while that object is alive.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace nbase {

using StdClosure = std::function<void()>;

// A liveness token. The flag itself is a shared_ptr, so testing it from
// another thread is safe (weak_ptr::expired is atomic).
class WeakFlag {
 public:
  WeakFlag() : flag_(std::make_shared<char>(0)) {}
  std::weak_ptr<char> Get() const { return flag_; }
  // Drops the token: every callback bound so far stops running.
  void Cancel() { flag_ = std::make_shared<char>(0); }

 private:
  std::shared_ptr<char> flag_;
};

template <typename F>
class WeakCallback {
 public:
  WeakCallback(std::weak_ptr<char> flag, F fn) : flag_(std::move(flag)), fn_(std::move(fn)) {}

  template <typename... Args>
  void operator()(Args&&... args) const {
    if (!flag_.expired()) fn_(std::forward<Args>(args)...);
  }
  bool Expired() const { return flag_.expired(); }

 private:
  std::weak_ptr<char> flag_;
  F fn_;
};

// Base for objects that hand out callbacks bound to their own lifetime.
class SupportWeakCallback {
 public:
  virtual ~SupportWeakCallback() = default;

  template <typename F>
  WeakCallback<std::decay_t<F>> ToWeakCallback(F&& fn) const {
    return WeakCallback<std::decay_t<F>>(weak_flag_.Get(), std::forward<F>(fn));
  }
  std::weak_ptr<char> GetWeakFlag() const { return weak_flag_.Get(); }

 protected:
  // Invalidates every callback handed out so far (for objects whose lifetime
  // ends logically before their destructor runs).
  void CancelWeakCallbacks() { weak_flag_.Cancel(); }

 private:
  WeakFlag weak_flag_;
};

}  // namespace nbase
