/*
 * Tests the launcher's state machine, which lives on the LauncherData singleton. SetState swaps
 * the current state: it calls Exit on the old state and Enter on the new one, then destroys the
 * old state, and it publishes the type and track to stateSnapshot before Enter runs. UpdateState
 * runs the current state's Update, and the Dispatch functions pass results to the current state.
 * Each RecordingState appends every hook it sees to the shared events log, so each test compares
 * the exact order of calls. The fixture clears the state around each test so that no state carries
 * over between tests.
 */
#include "update/state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/launcher_data.h"
#include "update/download_manager.h"

namespace {

// One log shared by every RecordingState, destructor included, so the log shows when a state is
// freed. Tests clear it after setting up, so only the calls under test are compared.
std::vector<std::string> events;

// A state that records what happens to it; its Enter and Update can run a
// step given by the test.
class RecordingState : public State {
 public:
  // The name labels this state's log lines. The type is what GetType returns and what the machine
  // compares when it decides whether to discard a new state.
  RecordingState(std::string name, StateType type, UpdateTrack track)
      : State(track), name_(std::move(name)), type_(type) {}
  ~RecordingState() override { events.push_back("destroy " + name_); }

  StateType GetType() const override { return type_; }
  // The snapshot is read at entry, and the expected lines show it already names the new state's
  // type and track. The onEnter step runs between the "enter" and "entered" lines, so anything the
  // step causes is logged between them.
  void Enter(State* previous) override {
    StateSnapshot seen = LauncherData::GetInstance().stateSnapshot.load();
    events.push_back("enter " + name_ + " from " + NameOf(previous) + " snapshot " +
                     std::to_string(seen.type) + "/" + std::to_string(seen.track));
    if (onEnter) onEnter();
    events.push_back("entered " + name_);
  }
  void Update() override {
    if (onUpdate) onUpdate();
    // When the step replaced this state, this line only runs correctly if the machine has not
    // freed the object yet; StateReplacedInsideItsOwnUpdate expects "updated first" before
    // "destroy first".
    events.push_back("updated " + name_);  // touches this object after the step
  }
  void Exit(State* next) override { events.push_back("exit " + name_ + " to " + NameOf(next)); }
  void OnFileDownloaded(int32_t code, std::string file, std::string message) override {
    events.push_back("file " + name_ + " " + std::to_string(code) + " " + file + " " + message);
  }
  // The body is built from exactly size bytes of data, so the data need not end in a NUL.
  void OnRequestDone(int32_t code, std::string url, const char* data, uint32_t size,
                     std::string message) override {
    events.push_back("request " + name_ + " " + std::to_string(code) + " " + url + " " +
                     std::string(data, size) + " " + message);
  }

  // Steps a test may set; when they are empty, Enter and Update only log.
  std::function<void()> onEnter, onUpdate;

 private:
  // The cast holds only because every state these tests hand to the machine is a RecordingState;
  // null is logged as "none".
  static std::string NameOf(State* state) {
    return state ? static_cast<RecordingState*>(state)->name_ : "none";
  }
  std::string name_;
  StateType type_;
};

class StateMachineTest : public ::testing::Test {
 protected:
  // The machine is a process-wide singleton, so a state left by an earlier test would show up in
  // this test's log.
  void SetUp() override {
    data_.ClearState();
    events.clear();
  }
  void TearDown() override { data_.ClearState(); }

  LauncherData& data_ = LauncherData::GetInstance();
};

// A type of -1 means there is no old state, or that the new state is null. The after field is the
// snapshot expected once the call returns.
struct TransitionCase {
  const char* name;
  StateType oldType;  // -1: none current
  UpdateTrack oldTrack;
  StateType newType;  // -1: SetState(null)
  UpdateTrack newTrack;
  std::vector<std::string> expected;
  StateSnapshot after;
};

// From the table, a new state whose type equals the current one is destroyed unentered when both
// tracks are 0 or both are non-zero (track 1 then 2 keeps {1,1}). Otherwise the order is exit old,
// enter new, then destroy old.
TEST_F(StateMachineTest, TransitionTable) {
  const TransitionCase cases[] = {
      {"first state", -1, 0, 1, 0, {"enter new from none snapshot 1/0", "entered new"}, {1, 0}},
      {"same type, both launcher: discarded", 1, 0, 1, 0, {"destroy new"}, {1, 0}},
      {"same type, both game (any non-zero): discarded", 1, 1, 1, 2, {"destroy new"}, {1, 1}},
      {"enter game while entering game: discarded", 6, 1, 6, 1, {"destroy new"}, {6, 1}},
      {"same type, other track",
       1,
       0,
       1,
       1,
       {"exit old to new", "enter new from old snapshot 1/1", "entered new", "destroy old"},
       {1, 1}},
      {"other type",
       2,
       0,
       1,
       0,
       {"exit old to new", "enter new from old snapshot 1/0", "entered new", "destroy old"},
       {1, 0}},
      {"to none", 3, 1, -1, 0, {"exit old to none", "destroy old"}, {-1, 0}},
      {"none to none", -1, 0, -1, 0, {}, {-1, 0}},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    data_.ClearState();
    // The old state is set before the log is cleared, so its own Enter is not compared.
    if (c.oldType != -1) data_.SetState(new RecordingState("old", c.oldType, c.oldTrack));
    events.clear();
    data_.SetState(c.newType == -1 ? nullptr : new RecordingState("new", c.newType, c.newTrack));
    EXPECT_EQ(events, c.expected);
    StateSnapshot snapshot = data_.stateSnapshot.load();
    EXPECT_EQ(snapshot.type, c.after.type);
    // The track of a snapshot with no state is not compared.
    if (c.after.type != -1) {
      EXPECT_EQ(snapshot.track, c.after.track);
    }
  }
}

// The step runs the whole swap inside first's Update, but first is destroyed only after Update
// returns, so its last log line comes before "destroy first".
TEST_F(StateMachineTest, StateReplacedInsideItsOwnUpdateIsFreedAfterUpdateReturns) {
  auto* first = new RecordingState("first", 1, 1);
  first->onUpdate = [this] { data_.SetState(new RecordingState("second", 2, 1)); };
  data_.SetState(first);
  events.clear();
  data_.UpdateState();
  EXPECT_EQ(events, (std::vector<std::string>{"exit first to second",
                                              "enter second from first snapshot 2/1",
                                              "entered second", "updated first",
                                              "destroy first"}));
  EXPECT_EQ(data_.CurrentState()->GetType(), 2);
}

// Results dispatched inside the new state's Enter reach the new state, so the machine has switched
// to it before Enter runs; the old state is destroyed last.
TEST_F(StateMachineTest, ResultArrivingInsideEnterReachesTheNewState) {
  data_.SetState(new RecordingState("old", 1, 0));
  auto* next = new RecordingState("new", 2, 0);
  next->onEnter = [] {
    // Request id 2 matches the new state's type 2, which is what lets this result through. The
    // empty message leaves the trailing space seen in the expected line.
    DispatchRequestDone(2, 0, "map/", "body", 4, "");
    DispatchFileDownloaded(2, 0, "f", "");
  };
  events.clear();
  data_.SetState(next);
  EXPECT_EQ(events, (std::vector<std::string>{"exit old to new",
                                              "enter new from old snapshot 2/0",
                                              "request new 0 map/ body ", "file new 0 f ",
                                              "entered new", "destroy old"}));
}

// A result is delivered only when a current state exists and its type equals the request id, as
// the cases pair 1 with 1 and 4 with 4.
TEST_F(StateMachineTest, DispatchGoesOnlyToTheCurrentStateOfTheRequestType) {
  struct Case {
    StateType current;  // -1: none
    int32_t requestId;
    bool delivered;
  } cases[] = {{1, 1, true}, {1, 4, false}, {4, 4, true}, {2, 1, false}, {-1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " <- " + std::to_string(c.requestId));
    data_.ClearState();
    if (c.current != -1) data_.SetState(new RecordingState("s", c.current, 0));
    events.clear();
    DispatchFileDownloaded(c.requestId, -3, "a/b", "28,0");
    DispatchRequestDone(c.requestId, -2, "get/", nullptr, 0, "404");
    std::vector<std::string> expected;
    if (c.delivered) expected = {"file s -3 a/b 28,0", "request s -2 get/  404"};
    events.erase(std::remove(events.begin(), events.end(), "destroy s"), events.end());
    EXPECT_EQ(events, expected);
  }
}

// A speed sample is kept only when the current state has type 4 and the request id is also 4; a
// match on either side alone drops the sample.
TEST_F(StateMachineTest, SpeedSamplesCountOnlyForTheDownloadState) {
  struct Case {
    StateType current;
    int32_t requestId;
    bool kept;
  } cases[] = {{4, 4, true}, {1, 1, false}, {1, 4, false}, {4, 1, false}, {-1, 4, false}};
  DownloadManager& transfers = DownloadManager::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " <- " + std::to_string(c.requestId));
    data_.ClearState();
    if (c.current != -1) data_.SetState(new RecordingState("s", c.current, 1));
    // The transfer manager is a singleton, so its samples are emptied before each case is counted.
    transfers.speedSamples.clear();
    DispatchDownloadSpeed(c.requestId, 4096.0);
    EXPECT_EQ(transfers.speedSamples.size(), c.kept ? 1u : 0u);
  }
}

// ClearState skips Exit, destroys the state, and leaves the snapshot type at -1 with no current
// state.
TEST_F(StateMachineTest, StopDestroysTheStateWithoutExitAndPublishesNone) {
  data_.SetState(new RecordingState("s", 6, 1));
  events.clear();
  data_.ClearState();
  EXPECT_EQ(events, (std::vector<std::string>{"destroy s"}));
  EXPECT_EQ(data_.stateSnapshot.load().type, -1);
  EXPECT_EQ(data_.CurrentState(), nullptr);
}

}  // namespace
