// Thread 0 for tests that need the UI thread: the dialog requests, the
// notices to the main window and the box answers run on it.
#pragma once

#include "app/launcher_data.h"
#include "tests/support/registered_thread.h"

namespace test_support {

class UiThread : public RegisteredThread {
 public:
  UiThread() : RegisteredThread(kUiThreadId) {}
};

}  // namespace test_support
