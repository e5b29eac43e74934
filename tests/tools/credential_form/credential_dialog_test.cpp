// The credential window's dialog as the user meets it: its fixed geometry, the
// masked boxes with their limits and accessible names, Enter and Escape, and
// the boxes emptied whichever way it closes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include "credential_dialog.hpp"
#include "form_request.hpp"

namespace corvane::form {
namespace {

// The first field is required and the second is not. The second label holds markup characters, to
// check that they are shown literally.
FormRequest two_fields() {
  return FormRequest{"Connect zerodha",
                     {{"api_key", "Developer app API key", true}, {"api_secret", "<b>Secret</b> & more", false}}};
}

TEST(CredentialDialog, HasTheFixedLayoutMaskedBoxesAndNoMinimiseOrMaximise) {
  // The layout depends on the field count, and each field adds 64 px. For 2 fields,
  // height=110+128=238, field 1's label is at y=120 and its box at 144, and the buttons are at
  // 56+128=184. For 10 fields the height is 750. Even-indexed fields are required, so both label
  // forms are checked.
  for (std::size_t count : {1u, 2u, 10u}) {
    FormRequest request{"Connect upstox", {}};
    for (std::size_t i = 0; i < count; ++i) {
      request.fields.push_back({"key" + std::to_string(i), "Label " + std::to_string(i), i % 2 == 0});
    }
    CredentialDialog dialog(request);
    const int height = 110 + 64 * static_cast<int>(count);
    EXPECT_EQ(dialog.size(), QSize(470, height)) << count;
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed size";
    EXPECT_EQ(dialog.windowTitle(), QString("Connect upstox"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.header()->geometry(), QRect(16, 12, 438, 38));
    EXPECT_EQ(dialog.header()->text(),
              QString("Read-only broker access. Credentials stay in this native window and the OS vault."));
    ASSERT_EQ(dialog.boxes().size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const int y = 56 + 64 * static_cast<int>(i);
      const QString label = QString::fromStdString(request.fields[i].label);
      EXPECT_EQ(dialog.labels()[i]->geometry(), QRect(16, y, 438, 22));
      // A required field's label gets ' (required)' appended, while the box's accessible name
      // stays the bare label.
      EXPECT_EQ(dialog.labels()[i]->text(), i % 2 == 0 ? label + " (required)" : label);
      auto* box = dialog.boxes()[i];
      EXPECT_EQ(box->geometry(), QRect(16, y + 24, 438, 26));
      EXPECT_EQ(box->echoMode(), QLineEdit::Password);
      EXPECT_EQ(box->maxLength(), 16384);
      EXPECT_EQ(box->accessibleName(), label);
    }
    const int buttons_y = 56 + 64 * static_cast<int>(count);
    // Continue sits right of Cancel with a 6 px gap: Cancel ends at 240+104=344, and Continue
    // starts at 350.
    EXPECT_EQ(dialog.continue_button()->geometry(), QRect(350, buttons_y, 104, 30));
    EXPECT_EQ(dialog.cancel_button()->geometry(), QRect(240, buttons_y, 104, 30));
    EXPECT_EQ(dialog.continue_button()->text(), QString("Continue"));
    EXPECT_EQ(dialog.cancel_button()->text(), QString("Cancel"));
    // As the default button, Continue is triggered by Enter pressed in any box.
    EXPECT_TRUE(dialog.continue_button()->isDefault());
  }
}

TEST(CredentialDialog, ShowsLabelsFromTheCoreAsPlainText) {
  CredentialDialog dialog(two_fields());
  // Plain text format makes the label show the tags as typed, not as bold text.
  EXPECT_EQ(dialog.labels()[1]->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog.labels()[1]->text(), QString("<b>Secret</b> & more"));
}

// Return in the last box accepts. The answer is JSON with keys in field order, the quote escaped
// as JSON requires, and surrounding spaces kept.
TEST(CredentialDialog, EnterContinuesWithEveryBoxInFieldOrderThenClearsThem) {
  CredentialDialog dialog(two_fields());
  dialog.show();
  QTest::keyClicks(dialog.boxes()[0], "k\"1");
  QTest::keyClicks(dialog.boxes()[1], " s ");
  QTest::keyClick(dialog.boxes()[1], Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.answer().has_value());
  // Compact, in field order, the text exactly as typed (the host trims).
  EXPECT_EQ(*dialog.answer(), R"({"api_key":"k\"1","api_secret":" s "})");
  // Every box is emptied after accepting, so the typed values stay nowhere in the widgets.
  for (auto* box : dialog.boxes()) EXPECT_TRUE(box->text().isEmpty());
}

TEST(CredentialDialog, EmptyBoxesAreAnsweredAsEmptyTexts) {
  CredentialDialog dialog(two_fields());
  dialog.show();
  // The keypad Enter key also accepts, even from the first box. Untouched boxes give empty
  // strings, not missing keys.
  QTest::keyClick(dialog.boxes()[0], Qt::Key_Enter);
  ASSERT_TRUE(dialog.answer().has_value());
  EXPECT_EQ(*dialog.answer(), R"({"api_key":"","api_secret":""})");
}

TEST(CredentialDialog, EscapeCancelAndCloseAnswerNothingAndClearTheBoxes) {
  enum class Way { Escape, CancelButton, Close };
  // A new dialog for each way, so each closes from the same starting state. Every way rejects,
  // gives no answer and empties the box.
  for (Way way : {Way::Escape, Way::CancelButton, Way::Close}) {
    CredentialDialog dialog(two_fields());
    dialog.show();
    QTest::keyClicks(dialog.boxes()[0], "typed");
    switch (way) {
      case Way::Escape: QTest::keyClick(dialog.boxes()[0], Qt::Key_Escape); break;
      case Way::CancelButton: QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton); break;
      case Way::Close: dialog.close(); break;
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << static_cast<int>(way);
    EXPECT_FALSE(dialog.answer().has_value()) << static_cast<int>(way);
    EXPECT_TRUE(dialog.boxes()[0]->text().isEmpty()) << static_cast<int>(way);
  }
}

TEST(CredentialDialog, BoxesTakeAtMostTheLimit) {
  CredentialDialog dialog(two_fields());
  // setText does not go through typing, but maxLength still cuts the text to 16384 characters.
  dialog.boxes()[0]->setText(QString(16385, QChar('x')));
  EXPECT_EQ(dialog.boxes()[0]->text().size(), 16384);
}

TEST(FormRequest, ReadsTheHostsRequestAndRefusesWhatItCannotShow) {
  // An unknown member such as 'extra' is ignored, and the title may come after the fields.
  const auto good = parse_form_request(
      R"({"fields":[{"key":"api_key","label":"Key","required":true,"extra":1},{"key":"app_id","label":"App","required":false}],"title":"Connect fyers"})");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->title, "Connect fyers");
  ASSERT_EQ(good->fields.size(), 2u);
  EXPECT_EQ(good->fields[0].key, "api_key");
  EXPECT_TRUE(good->fields[0].required);
  EXPECT_EQ(good->fields[1].label, "App");
  EXPECT_FALSE(good->fields[1].required);

  // Eleven well-formed fields, k0 through k10, joined by commas, so that only their number is
  // wrong.
  std::string eleven = R"({"title":"t","fields":[)";
  for (int i = 0; i < 11; ++i) eleven += std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) + R"(","label":"l","required":true})";
  eleven += "]}";
  // In the too large case the title alone is kMaxRequestBytes long, so the whole text is longer
  // than that.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not JSON", "{"},
      {"null", "null"},
      {"no title", R"({"fields":[{"key":"a","label":"l","required":true}]})"},
      {"title not a string", R"({"title":1,"fields":[{"key":"a","label":"l","required":true}]})"},
      {"no fields", R"({"title":"t","fields":[]})"},
      {"eleven fields", eleven},
      {"required not a boolean", R"({"title":"t","fields":[{"key":"a","label":"l","required":"yes"}]})"},
      {"no label", R"({"title":"t","fields":[{"key":"a","required":true}]})"},
      {"repeated key", R"({"title":"t","fields":[{"key":"a","label":"l","required":true},{"key":"a","label":"m","required":false}]})"},
      {"empty key", R"({"title":"t","fields":[{"key":"","label":"l","required":true}]})"},
      {"too large", R"({"title":")" + std::string(kMaxRequestBytes, 'x') + R"(","fields":[]})"},
  };
  // The result converts to false on refusal; in the good case, error() gives the reason when it
  // fails.
  for (const auto& [name, text] : refused) EXPECT_FALSE(parse_form_request(text)) << name;
}

}  // namespace
}  // namespace corvane::form
