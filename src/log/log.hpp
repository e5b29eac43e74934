#pragma once
// The process log facade: one global maximum level and one installable sink.
// Until a sink is installed and the level raised, every record is dropped.
#include <memory>
#include <string>
#include <string_view>

namespace corvane::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Targets used by the program's own code.
inline constexpr std::string_view kTarget = "corvane";
inline constexpr std::string_view kTargetCore = "corvane::core";
inline constexpr std::string_view kTargetTray = "corvane::core::tray";
inline constexpr std::string_view kTargetCommands = "corvane::commands";
inline constexpr std::string_view kTargetSecrets = "corvane::secrets";
inline constexpr std::string_view kTargetAuth = "corvane::auth";
inline constexpr std::string_view kTargetSession = "corvane::auth::session";
inline constexpr std::string_view kTargetAudit = "corvane_audit";

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(Level level, std::string_view target, std::string_view message) = 0;
  virtual void flush() = 0;
};

// Installs the sink unless one is already installed; answers whether it was installed.
bool install_sink(std::unique_ptr<Sink> sink);
void set_max_level(Level level);
Level max_level();

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

}  // namespace corvane::log
