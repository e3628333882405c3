// Where a failed game-track run ends: the update-error box with the reason
// and the detail; closing it in any way ends the program.
#pragma once

#include <string>

#include "app/state.h"

class ExceptionState : public State {
 public:
  ExceptionState(std::string failureReason, std::string failureDetail);

  StateType GetType() const override { return kExceptionState; }
  void Enter(State* previous) override;
  void Update() override {}
  void Exit(State*) override {}

  const std::string& FailureReason() const { return errorReason; }
  const std::string& FailureDetail() const { return errorDetail; }

  // The answer of the update-error box (thread 0): closes the main window.
  static void OnErrorBoxResult(int32_t answer);

  const std::string errorReason;
  const std::string errorDetail;
};

// What follows the language text of "STRING_ERROR_UPDATE" in the box:
// ":" and the reason, then the detail in parentheses when there is one.
std::string UpdateErrorSuffix(const std::string& reason, const std::string& detail);
