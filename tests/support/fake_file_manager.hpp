#pragma once
// A fake org.freedesktop.FileManager1 on the test's session bus (the keyring
// fixture's private bus), served in-process on its own thread and connection. It
// records the URIs of every ShowItems call; with `answer` false it never replies,
// so a caller runs into its time-out. The name is released on destruction.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

class FakeFileManager {
 public:
  explicit FakeFileManager(bool answer = true);
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  // Every call's item URIs, in order.
  std::vector<std::vector<std::string>> calls() const;
  // Waits until at least `count` calls arrived or `limit` passed; answers the calls then.
  std::vector<std::vector<std::string>> wait_for_calls(std::size_t count,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  void serve(std::string& error);

  bool answer_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<GDBusMethodInvocation*> held_;  // unanswered calls; the fake's thread only
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::vector<std::string>> calls_;
  bool ready_ = false;
  std::string start_error_;
  std::thread thread_;
};

}  // namespace corvane::test
