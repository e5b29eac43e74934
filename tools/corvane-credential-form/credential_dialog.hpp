#pragma once
// The credential window: a fixed-size dialog with one masked box per requested
// field, "Continue" (Enter) and "Cancel" (Escape, or closing the window). The
// boxes are emptied before the dialog closes, whatever way it closes; the
// answer text is kept only when the user continued.
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "form_request.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::form {

inline constexpr int kClientWidth = 470;
inline constexpr int kMaxValueLength = 16384;
inline constexpr const char* kHeaderText =
    "Read-only broker access. Credentials stay in this native window and the OS vault.";

// 110 + 64 per field.
int client_height(std::size_t field_count);

class CredentialDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CredentialDialog(const FormRequest& request, QWidget* parent = nullptr);

  // The compact JSON object of every box, once the user continued; none otherwise.
  const std::optional<std::string>& answer() const { return answer_; }

  const std::vector<QLineEdit*>& boxes() const { return boxes_; }
  QPushButton* continue_button() const { return continue_; }
  QPushButton* cancel_button() const { return cancel_; }
  QLabel* header() const { return header_; }
  const std::vector<QLabel*>& labels() const { return labels_; }

  // Centres the window on the screen it will show on.
  void centre_on_screen();

 public slots:
  void done(int result) override;

 private:
  std::vector<FormField> fields_;
  std::optional<std::string> answer_;
  QLabel* header_ = nullptr;
  std::vector<QLabel*> labels_;
  std::vector<QLineEdit*> boxes_;
  QPushButton* continue_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace corvane::form
