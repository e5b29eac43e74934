/*
 * Lays out the credential dialog with fixed pixel geometry. The header comes first, then for each
 * field a label over a masked box, each pair 64 pixels below the last, and the two buttons under
 * the last field. Every way of closing goes through done. It turns the boxes into a JSON answer
 * only on the first accept, then empties every box.
 */
#include "credential_dialog.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace corvane::form {
namespace {

constexpr int kMargin = 16;
constexpr int kInnerWidth = 438;
constexpr int kFirstFieldY = 56;
constexpr int kFieldStep = 64;
constexpr int kButtonWidth = 104;
constexpr int kButtonHeight = 30;

QString from_utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The 110 covers the 56 pixels above the first field, the 30-pixel button row and a 24-pixel
// bottom margin, so 2 fields give 110 + 128 = 238.
int client_height(std::size_t field_count) { return 110 + kFieldStep * static_cast<int>(field_count); }

CredentialDialog::CredentialDialog(const FormRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      fields_(request.fields) {
  setWindowTitle(from_utf8(request.title));
  setFixedSize(kClientWidth, client_height(fields_.size()));

  header_ = new QLabel(QString::fromUtf8(kHeaderText), this);
  header_->setGeometry(kMargin, 12, kInnerWidth, 38);
  header_->setWordWrap(true);

  int y = kFirstFieldY;
  for (const auto& field : fields_) {
    QString text = from_utf8(field.label);
    if (field.required) text += QStringLiteral(" (required)");
    auto* label = new QLabel(text, this);
    label->setGeometry(kMargin, y, kInnerWidth, 22);
    // The label is shown as plain text: it comes from the research core.
    label->setTextFormat(Qt::PlainText);
    auto* box = new QLineEdit(this);
    box->setGeometry(kMargin, y + 24, kInnerWidth, 26);
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(kMaxValueLength);
    box->setAccessibleName(from_utf8(field.label));
    label->setBuddy(box);
    labels_.push_back(label);
    boxes_.push_back(box);
    y += kFieldStep;
  }

  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  // The buttons are right-aligned. Continue ends at 350 + 104 = 454, which equals kMargin +
  // kInnerWidth.
  cancel_->setGeometry(240, y, kButtonWidth, kButtonHeight);
  // Turning off auto-default keeps Cancel from becoming the default button when it has focus, so
  // Enter still means Continue.
  cancel_->setAutoDefault(false);
  continue_ = new QPushButton(QStringLiteral("Continue"), this);
  continue_->setGeometry(350, y, kButtonWidth, kButtonHeight);
  continue_->setDefault(true);
  connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  if (!boxes_.empty()) boxes_.front()->setFocus();
}

void CredentialDialog::centre_on_screen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void CredentialDialog::done(int result) {
  // The !answer_ check keeps the first accepted answer if done is called again.
  if (result == QDialog::Accepted && !answer_) {
    std::vector<std::string> values;
    values.reserve(boxes_.size());
    for (auto* box : boxes_) values.push_back(box->text().toStdString());
    answer_ = form_answer(fields_, values);
  }
  // The boxes are cleared on every close, accepted or not, so typed secrets do not stay in the
  // widgets after the values are copied.
  for (auto* box : boxes_) box->clear();
  QDialog::done(result);
}

}  // namespace corvane::form
