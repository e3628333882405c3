// Where a failed game-track run ends: the error box with the reason and the
// detail. Minimal for now: it keeps both texts and stays current.
#pragma once

#include <string>

#include "app/state.h"

class ExceptionState : public State {
 public:
  ExceptionState(std::string failureReason, std::string failureDetail);
  StateType GetType() const override { return kExceptionState; }
  void Enter(State* previous) override;
  void Update() override;
  void Exit(State* next) override;

  const std::string& FailureReason() const { return failureReason_; }
  const std::string& FailureDetail() const { return failureDetail_; }

 private:
  std::string failureReason_;
  std::string failureDetail_;
};
