/*
 * Runs the UI thread's loop as gtk_main, with the kit's task queue served by a GSource attached to
 * GLib's default context. PostTask and Quit push closures into the queue and wake the context.
 * GLib then asks Prepare for the time until the next due closure, which it uses as its poll
 * timeout. After polling, Check tests again whether one is due, and Dispatch runs the pending
 * ones. Quit leaves gtk_main from inside a posted closure, on the loop's own thread.
 */
#include "kit/gtk/gtk_message_loop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace ui {

namespace {

class GtkMessageLoop;

// A GSource whose readiness is the task queue's: GTK sleeps until the next
// delayed closure is due or another thread wakes its context.
struct TaskSource {
  GSource source;
  GtkMessageLoop* loop;
};

class GtkMessageLoop : public nbase::MessageLoop {
 public:
  GtkMessageLoop() : context_(g_main_context_default()) {
    static GSourceFuncs funcs = {&Prepare, &Check, &Dispatch, nullptr, nullptr, nullptr};
    // g_source_new allocates sizeof(TaskSource) with the GSource first, so the loop pointer sits
    // after it and the callbacks can cast the GSource* back to TaskSource*.
    source_ = reinterpret_cast<TaskSource*>(g_source_new(&funcs, sizeof(TaskSource)));
    source_->loop = this;
    g_source_set_priority(&source_->source, G_PRIORITY_DEFAULT);
    g_source_attach(&source_->source, context_);
  }
  ~GtkMessageLoop() override {
    // Destroy detaches the source from the context; the unref then drops the reference
    // g_source_new gave.
    g_source_destroy(&source_->source);
    g_source_unref(&source_->source);
  }

  void PostTask(nbase::StdClosure task, nbase::TimeDelta delay) override {
    queue_.PostTask(std::move(task), delay);
    g_main_context_wakeup(context_);
  }
  void Quit() override {
    queue_.PostTask([] {
      if (gtk_main_level() > 0) gtk_main_quit();
    });
    g_main_context_wakeup(context_);
  }
  void Run() override { gtk_main(); }

 private:
  static gboolean Prepare(GSource* source, gint* timeout) {
    auto left = reinterpret_cast<TaskSource*>(source)->loop->queue_.TimeUntilNextTask();
    // No closure is queued: a timeout of -1 lets GLib sleep until a PostTask wakes it.
    if (left == left.max()) {
      *timeout = -1;
      return FALSE;
    }
    // Rounded up so a closure 1.5 ms away waits 2 ms rather than 1, and only a due one gives 0,
    // which also reports the source ready.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    *timeout = static_cast<gint>(std::min<decltype(ms)>(ms, G_MAXINT));
    return ms == 0;
  }
  static gboolean Check(GSource* source) {
    return reinterpret_cast<TaskSource*>(source)->loop->queue_.TimeUntilNextTask().count() == 0;
  }
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<TaskSource*>(source)->loop->queue_.RunPending();
    return G_SOURCE_CONTINUE;
  }

  GMainContext* context_;
  TaskSource* source_;
  nbase::TaskLoop queue_;
};

}  // namespace

void UseGtkMessageLoop() {
  nbase::SetUiLoopFactory([] { return std::make_unique<GtkMessageLoop>(); });
}

}  // namespace ui
