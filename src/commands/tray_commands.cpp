#include "commands/tray_commands.hpp"

#include "shell_logic/tray/tray_mirror_lines.hpp"
#include "shell_logic/tray/tray_records.hpp"
#include "json/page_json.hpp"

namespace corvane::commands {
namespace {

PageJson answer_of(const core::MirrorSnapshot& snapshot) { return core::write_mirror_snapshot(snapshot); }

// Replaces every mirror line of the menu; the ids "mirror-0"… are reused each time.
std::expected<void, std::string> rebuild_mirror_lines(App& app, core::TrayMirrorItems& items,
                                                      const std::vector<std::string>& lines) {
  std::lock_guard lock(items.mutex);
  for (const auto& id : items.ids) (void)app.shell().remove_tray_menu_item(id);
  items.ids.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto id = std::string(core::kTrayMirrorIdPrefix) + std::to_string(i);
    // Position 0 is "Show Corvane"; the lines follow it in order.
    if (auto inserted = app.shell().insert_tray_menu_item(i + 1, id, lines[i]); !inserted) return inserted;
    items.ids.push_back(std::move(id));
  }
  return {};
}

}  // namespace

CommandOutcome tray_mirror_set_command(const CommandContext& context) {
  // The arguments were read with the same reader, so this cannot refuse.
  auto snapshot = core::read_mirror_snapshot(ArgValue{context.args.json("snapshot")});
  if (!snapshot) return std::unexpected(PageJson(snapshot.error()));

  auto& state = context.app->state();
  if (const auto store = state.get<core::MirrorStore>()) {
    std::lock_guard lock(store->mutex);
    store->snapshot = *snapshot;
  }
  if (const auto items = state.get<core::TrayMirrorItems>()) {
    if (auto rebuilt = rebuild_mirror_lines(*context.app, *items, core::mirror_lines(*snapshot)); !rebuilt) {
      return std::unexpected(PageJson(rebuilt.error()));
    }
  }
  // Emitted with no lock held, so a listener may read the snapshot back at once.
  context.app->shell().emit_event("tray://mirror", answer_of(*snapshot), std::string(core::kTrayWindowLabel));
  return nullptr;
}

CommandOutcome tray_mirror_get_command(const CommandContext& context) {
  const auto store = context.app->state().get<core::MirrorStore>();
  if (!store) return nullptr;
  std::lock_guard lock(store->mutex);
  if (!store->snapshot) return nullptr;
  return answer_of(*store->snapshot);
}

CommandOutcome tray_popover_fit_command(const CommandContext&) {
  // The height was checked with the arguments; the popover keeps its size.
  return nullptr;
}

}  // namespace corvane::commands
