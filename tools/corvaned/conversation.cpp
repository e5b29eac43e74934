/*
 * Answers a free-text question from the canned portfolio overview and the canned market listings.
 * reply_to builds the known companies (held ones first, then listings), splits the question into
 * upper-case words and finds where each company is first named. Up to three named companies, in
 * the order they appear, are described by about_company, which appends to one shared Reply: shown
 * text, spoken text and data points. When none is named, keyword stems choose the gains summary,
 * the allocation summary or a hint that lists the held symbols. The spoken form is derived from
 * the shown text only when about_company has not already built it.
 */
#include "conversation.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <vector>

#include "answers.hpp"

namespace corvaned {
namespace {

// The Unicode minus sign, used instead of an ASCII hyphen for negative amounts and percentages;
// spoken_form matches this same character to say "minus".
const std::string kMinus = "\u2212";

// Asks for the op's canned answer with an empty request object. A missing answer, or a body that
// is not valid JSON, both give an empty object, so callers can use value() on the result without
// checks.
nlohmann::json canned_body(const std::string& op) {
  const auto answer = canned_answer(op, nlohmann::json::object());
  if (!answer) return nlohmann::json::object();
  auto body = nlohmann::json::parse(answer->body, nullptr, false);
  return body.is_discarded() ? nlohmann::json::object() : body;
}

// Empty when object is not an object, lacks the key, or holds a non-string there; callers treat
// empty as absent, including for the null holding of an unheld company.
std::string text_of(const nlohmann::json& object, const char* name) {
  return object.is_object() && object.contains(name) && object[name].is_string() ? object[name].get<std::string>()
                                                                                  : std::string();
}

// Integers come back as doubles; a missing key or a non-number gives nullopt.
std::optional<double> number_of(const nlohmann::json& object, const char* name) {
  if (!object.is_object() || !object.contains(name) || !object[name].is_number()) return std::nullopt;
  return object[name].get<double>();
}

// The question's words, upper case, in order: runs of letters and digits.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The appended space acts as a final separator, so the last word is flushed inside the loop:
  // "tcs price?" gives TCS and PRICE.
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  return words;
}

// "1.21", "34.3", "18": at most two decimals, no trailing zeros.
std::string decimal(double value) {
  char buffer[64];
  // Rounding to two places happens before trimming, so 34.30 becomes "34.3" and 18.00 becomes
  // "18".
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value such as -0.001 prints as "-0.00" and is trimmed to "-0", which is shown
  // as "0".
  return text == "-0" ? "0" : text;
}

// Digits grouped the Indian way (12,34,567) for rupees, else in thousands.
std::string grouped(long long whole, bool indian) {
  // Callers pass a non-negative amount. Traced for 1234567: with indian set it gives "12,34,567",
  // otherwise "1,234,567".
  std::string digits = std::to_string(whole);
  std::string out;
  int placed = 0;
  int group = 3;
  // Walks the digits from right to left, inserting each at the front. The first group is three
  // digits; with indian, every later group is two.
  for (auto i = digits.size(); i-- > 0;) {
    if (placed == group) {
      out.insert(out.begin(), ',');
      placed = 0;
      if (indian) group = 2;
    }
    out.insert(out.begin(), digits[i]);
    ++placed;
  }
  return out;
}

std::string money(double value, const std::string& currency) {
  // The magnitude is rounded to cents before it is split, so 2.999 becomes 3.00 rather than 2 with
  // 100 cents.
  const double magnitude = std::round(std::fabs(value) * 100.0) / 100.0;
  const auto whole = static_cast<long long>(magnitude);
  char cents[8];
  // %02d pads the cents, so a fraction of .05 prints as "05" and not "5".
  std::snprintf(cents, sizeof cents, "%02d", static_cast<int>(std::lround((magnitude - static_cast<double>(whole)) * 100.0)));
  // The sign comes from the unrounded value.
  const std::string sign = value < 0 ? kMinus : "";
  if (currency == "INR") return sign + "\u20b9" + grouped(whole, true) + "." + cents;
  if (currency == "USD") return sign + "$" + grouped(whole, false) + "." + cents;
  // Any other currency puts its code before the amount with thousands grouping, for example "EUR
  // 1,234.50".
  return sign + currency + " " + grouped(whole, false) + "." + cents;
}

std::string signed_percent(double value) {
  // Gives 1.5 as "+1.5%", -0.25 as "−0.25%" and zero as "0%".
  return (value > 0 ? "+" : value < 0 ? kMinus : "") + decimal(std::fabs(value)) + "%";
}

// The sentence as said aloud: amounts in words of their currency, signs and % spelt out.
std::string spoken_form(std::string text) {
  // The signs are multi-byte: a group keeps "?" on the whole of one.
  static const std::regex rupees("(\u2212)?\u20b9([0-9][0-9,]*(\\.[0-9]+)?)");
  static const std::regex dollars("(\u2212)?\\$([0-9][0-9,]*(\\.[0-9]+)?)");
  // Amounts are rewritten first, keeping their commas and decimals and any minus sign before them.
  // "−₹1,200.50" becomes "−1,200.50 rupees", and the minus rule below then makes it "minus
  // 1,200.50 rupees".
  text = std::regex_replace(text, rupees, "$1$2 rupees");
  text = std::regex_replace(text, dollars, "$1$2 dollars");
  static const std::regex minus("\u2212([0-9])");
  // A sign only becomes a word when a digit follows it, so "+3.2%" is said as "plus 3.2 percent".
  static const std::regex plus("\\+([0-9])");
  text = std::regex_replace(text, minus, "minus $1");
  text = std::regex_replace(text, plus, "plus $1");
  static const std::regex percent("([0-9])%");
  return std::regex_replace(text, percent, "$1 percent");
}

// A company the question can name. holding is the whole holding object when the company is held,
// and about_company branches on whether it is null.
struct Company {
  std::string symbol;
  std::string name;
  std::string exchange;
  nlohmann::json holding;  // null when not held
};

// The name without its legal suffix: what a person types ("Reliance Industries").
std::string plain_name(const std::string& name) {
  // Going through words_of makes the result upper case with punctuation dropped. The loop strips
  // repeatedly, so "Reliance Industries Ltd." and "X Ltd ADR" both lose every suffix word.
  auto words = words_of(name);
  while (!words.empty() && (words.back() == "LTD" || words.back() == "INC" || words.back() == "ADR" ||
                            words.back() == "LIMITED")) {
    words.pop_back();
  }
  std::string joined;
  for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// Holdings first, then listings not held; one company per symbol.
std::vector<Company> known_companies(const nlohmann::json& overview) {
  std::vector<Company> companies;
  // seen is shared by both loops, so a listing whose symbol is already held is dropped and the
  // held version, with its figures, is kept.
  std::set<std::string> seen;
  for (const auto& holding : overview.value("holdings", nlohmann::json::array())) {
    if (text_of(holding, "kind") == "cash") continue;
    const auto symbol = text_of(holding, "symbol");
    if (symbol.empty() || !seen.insert(symbol).second) continue;
    companies.push_back({symbol, text_of(holding, "name"), text_of(holding, "exchange"), holding});
  }
  // Listings come from the canned market.search results and always carry a null holding.
  for (const auto& listing : canned_body("market.search").value("results", nlohmann::json::array())) {
    const auto symbol = text_of(listing, "symbol");
    if (symbol.empty() || !seen.insert(symbol).second) continue;
    companies.push_back({symbol, text_of(listing, "name"), text_of(listing, "exchange"), nullptr});
  }
  return companies;
}

// Where in the question a company is first named (by symbol, by its plain name or by
// that name's first word when it is distinctive), or nullopt.
std::optional<std::size_t> named_at(const Company& company, const std::vector<std::string>& words) {
  // These first words are too common to identify a company alone. A question mentioning "state"
  // must not match "STATE BANK OF INDIA", although the full name still matches through the
  // sequence check.
  static const std::set<std::string> common = {"STATE", "BANK", "INDIA", "THE", "UNITED", "GENERAL"};
  const auto name = words_of(plain_name(company.name));
  // Each position runs three tests, so the earliest position where any test matches is returned.
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (words[at] == company.symbol) return at;
    // A distinctive first word of at least three letters is enough: "Tata" alone names "TATA
    // CONSULTANCY SERVICES".
    if (!name.empty() && words[at] == name.front() && name.front().size() >= 3 && !common.contains(name.front())) {
      return at;
    }
    if (!name.empty() && at + name.size() <= words.size() &&
        std::equal(name.begin(), name.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) {
      return at;
    }
  }
  return std::nullopt;
}

// Matches by prefix against upper-case words, so stems must be upper case. "GAINS" matches "GAIN",
// and "UNREALISED" and "UNREALIZED" both match "UNREALI".
bool mentions(const std::vector<std::string>& words, std::initializer_list<const char*> stems) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return std::any_of(stems.begin(), stems.end(), [&](const char* stem) { return word.starts_with(stem); });
  });
}

nlohmann::json data_point(const std::string& field, double value, const std::string& unit, const Company& company,
                          const std::string& today) {
  // Figures are attributed to the holding's price_source, or to "stored price" when none is
  // recorded.
  const auto source = text_of(company.holding, "price_source");
  return {{"field", field},       {"value", value},
          {"unit", unit},         {"subject", company.symbol},
          {"as_of", today},       {"source", source.empty() ? "stored price" : source},
          {"freshness", "latest stored price"}};
}

// The company's name as said: without its legal suffix ("Tata Consultancy Services").
std::string spoken_name(std::string name) {
  // Removes at most one suffix, matched case-sensitively. "X Ltd ADR" becomes "X", while "X LTD"
  // is left as it is.
  for (const std::string suffix : {" Ltd ADR", " Ltd", " Inc", " Limited"}) {
    if (name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

void about_company(const Company& company, const DossierStanding& dossier, const std::string& today, Reply& reply) {
  // The shown paragraph starts with this head. The spoken one starts with the name without its
  // suffix, and both share the text built below.
  const std::string head =
      company.symbol + " (" + company.name + (company.exchange.empty() ? "" : ", " + company.exchange) + ")";
  const std::string said = company.name.empty() ? company.symbol : spoken_name(company.name);
  std::string text;
  const auto& holding = company.holding;
  if (holding.is_null()) {
    text += " is not among your holdings.";
  } else {
    // The price is quoted in price_currency when present, falling back to the holding currency.
    // Market value and cost always use the holding currency.
    const auto currency = text_of(holding, "price_currency").empty() ? text_of(holding, "currency")
                                                                    : text_of(holding, "price_currency");
    const auto price = number_of(holding, "price");
    const auto change = number_of(holding, "day_change_pct");
    if (price) {
      text += " is at " + money(*price, currency);
      if (change) {
        // Only an exact zero reads "unchanged"; a change of -0.4 reads "down 0.4% today".
        text += *change == 0 ? ", unchanged today"
                             : std::string(", ") + (*change > 0 ? "up " : "down ") + decimal(std::fabs(*change)) + "% today";
        // change_pct is pushed before price is inserted at the front, so price comes first. With
        // several companies, each later price also moves ahead of earlier points.
        reply.data_points.push_back(data_point("change_pct", *change, "%", company, today));
      }
      text += ".";
      reply.data_points.insert(reply.data_points.begin(), data_point("price", *price, currency, company, today));
    }
    const auto qty = number_of(holding, "qty");
    const auto value = number_of(holding, "market_value");
    if (qty) {
      // Only a quantity of exactly 1 is singular; 2.5 reads "2.5 shares".
      text += " You hold " + decimal(*qty) + (*qty == 1 ? " share" : " shares");
      if (value) text += " worth " + money(*value, text_of(holding, "currency"));
      if (const auto weight = number_of(holding, "allocation_pct")) text += ", " + decimal(*weight) + "% of the portfolio";
      const auto gain = number_of(holding, "gain_pct");
      const auto cost = number_of(holding, "avg_cost");
      // Both gain and cost are needed. The sign picks "above" or "below", so a gain of 0 reads "0%
      // above".
      if (gain && cost) {
        text += "; that is " + decimal(std::fabs(*gain)) + "% " + (*gain >= 0 ? "above" : "below") +
                " your average cost of " + money(*cost, text_of(holding, "currency"));
      } else if (!holding.value("has_cost_basis", true)) {
        text += "; no cost is on file for it";
      }
      text += ".";
    }
  }
  // The dossier callback is asked by symbol; nullopt gives the fixed sentence instead.
  const auto standing = dossier(company.symbol);
  text += " " + (standing ? *standing : std::string("It has no dossier yet; New Research opens one."));
  // Paragraphs for several companies are separated by a blank line when shown and by a space when
  // spoken. Only text goes through spoken_form, so the symbol and exchange are not said.
  reply.text += (reply.text.empty() ? "" : "\n\n") + head + text;
  reply.spoken += (reply.spoken.empty() ? "" : " ") + said + spoken_form(text);
}

std::string cash_or_symbol(const nlohmann::json& holding) {
  return text_of(holding, "kind") == "cash" ? "cash" : text_of(holding, "symbol");
}

std::string allocation(const nlohmann::json& overview) {
  // Holdings without allocation_pct are listed apart with their currency instead of being
  // weighted.
  std::vector<nlohmann::json> weighted;
  std::vector<std::string> outside;
  for (const auto& holding : overview.value("holdings", nlohmann::json::array())) {
    if (number_of(holding, "allocation_pct")) {
      weighted.push_back(holding);
    } else {
      outside.push_back(cash_or_symbol(holding) + " (" + text_of(holding, "currency") + ")");
    }
  }
  // Sorts by weight, largest first; the stable sort keeps ties in overview order. Dereferencing is
  // safe because only weighted holdings are here. Weights 40 and 25.5 read "A 40%, cash 25.5%".
  std::stable_sort(weighted.begin(), weighted.end(), [](const auto& a, const auto& b) {
    return *number_of(a, "allocation_pct") > *number_of(b, "allocation_pct");
  });
  std::string text = "Your portfolio by weight: ";
  for (std::size_t i = 0; i < weighted.size(); ++i) {
    text += (i == 0 ? "" : ", ") + cash_or_symbol(weighted[i]) + " " + decimal(*number_of(weighted[i], "allocation_pct")) + "%";
  }
  text += ".";
  if (!outside.empty()) {
    text += " Held in another currency, outside these weights:";
    for (std::size_t i = 0; i < outside.size(); ++i) text += (i == 0 ? " " : ", ") + outside[i];
    text += ".";
  }
  // After sorting, the front is the largest weight.
  if (!weighted.empty()) text += " The largest position is " + cash_or_symbol(weighted.front()) + ".";
  return text;
}

std::string gains(const nlohmann::json& overview) {
  std::vector<nlohmann::json> costed;
  std::vector<std::string> uncosted;
  for (const auto& holding : overview.value("holdings", nlohmann::json::array())) {
    if (text_of(holding, "kind") == "cash") continue;
    // Needs both gain_pct and gain; otherwise the symbol is reported as having no cost. Cash is
    // skipped entirely.
    if (number_of(holding, "gain_pct") && number_of(holding, "gain")) {
      costed.push_back(holding);
    } else {
      uncosted.push_back(text_of(holding, "symbol"));
    }
  }
  // Orders by distance from cost in either direction, so a −30% holding precedes a +10% one.
  std::stable_sort(costed.begin(), costed.end(), [](const auto& a, const auto& b) {
    return std::fabs(*number_of(a, "gain_pct")) > std::fabs(*number_of(b, "gain_pct"));
  });
  std::string text = "Furthest from cost first: ";
  for (std::size_t i = 0; i < costed.size(); ++i) {
    const auto& holding = costed[i];
    text += (i == 0 ? "" : ", ") + text_of(holding, "symbol") + " " + signed_percent(*number_of(holding, "gain_pct")) +
            " (" + money(*number_of(holding, "gain"), text_of(holding, "currency")) + ")";
  }
  text += ".";
  for (const auto& symbol : uncosted) text += " " + symbol + " has no cost on file.";
  return text;
}

// The largest position by weight, for "my biggest position".
const Company* largest(const std::vector<Company>& companies) {
  const Company* found = nullptr;
  for (const auto& company : companies) {
    const auto weight = number_of(company.holding, "allocation_pct");
    // The strict comparison keeps the first of equal weights. Unheld companies have a null holding
    // and no weight, and cash is never in companies, so nullptr means no held company is weighted.
    if (weight && (!found || *weight > *number_of(found->holding, "allocation_pct"))) found = &company;
  }
  return found;
}

std::string what_it_knows(const std::vector<Company>& companies) {
  std::vector<std::string> held;
  for (const auto& company : companies) {
    if (!company.holding.is_null()) held.push_back(company.symbol);
  }
  std::string list;
  for (std::size_t i = 0; i < held.size(); ++i) {
    // Joins as "A", "A or B", or "A, B or C": the last item gets " or ", the earlier ones ", ".
    list += (i == 0 ? "" : i + 1 == held.size() ? " or " : ", ") + held[i];
  }
  return "Ask about a holding (" + list + "), a listed company, or the portfolio's weights or gains.";
}

}  // namespace

Reply reply_to(const std::string& question, const DossierStanding& dossier, const std::string& today) {
  const auto overview = canned_body("portfolio.overview");
  const auto companies = known_companies(overview);
  const auto words = words_of(question);

  // Each named company is paired with its first position in the question.
  std::vector<std::pair<std::size_t, const Company*>> named;
  for (const auto& company : companies) {
    if (const auto at = named_at(company, words)) named.emplace_back(*at, &company);
  }
  // Orders companies by where they are named; ties keep the order of companies, which puts
  // holdings first.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The largest holding is used only when no company is named; position 0 is a placeholder, since
  // it is the only entry.
  if (named.empty() && mentions(words, {"BIGGEST", "LARGEST"})) {
    if (const auto* biggest = largest(companies)) named.emplace_back(0, biggest);
  }

  Reply reply;
  // At most three companies are described, even if more are named.
  constexpr std::size_t kMostNamed = 3;
  for (std::size_t i = 0; i < named.size() && i < kMostNamed; ++i) about_company(*named[i].second, dossier, today, reply);
  if (reply.text.empty()) {
    // Gains stems are checked before allocation stems, so "portfolio gains" gets the gains
    // summary.
    if (mentions(words, {"COST", "GAIN", "LOSS", "UNREALI", "PROFIT", "RETURN"})) {
      reply.text = gains(overview);
    } else if (mentions(words, {"ALLOCAT", "CONCENTRAT", "WEIGHT", "PORTFOLIO", "HOLDING", "POSITION", "DIVERSIF", "EXPOSURE"})) {
      reply.text = allocation(overview);
    } else {
      // Cuts at 80 bytes, then steps back over UTF-8 continuation bytes (10xxxxxx) so no character
      // is split. The step-back runs only when something was actually cut.
      std::size_t cut = std::min<std::size_t>(question.size(), 80);
      while (cut < question.size() && (static_cast<unsigned char>(question[cut]) & 0xC0) == 0x80) --cut;  // whole characters
      std::string asked = question.substr(0, cut);
      // After trimming, an empty question gets only the hint, and a cut question is closed with an
      // ellipsis inside the quotes.
      asked.erase(0, asked.find_first_not_of(" \t\r\n"));
      while (!asked.empty() && std::isspace(static_cast<unsigned char>(asked.back()))) asked.pop_back();
      reply.text = asked.empty() ? what_it_knows(companies)
                                 : "\u201c" + asked + (cut < question.size() ? "\u2026" : "") +
                                       "\u201d names none of your holdings or a listed company. " + what_it_knows(companies);
    }
  }
  // Spoken text is derived here only when no company paragraph built it already.
  if (reply.spoken.empty()) reply.spoken = spoken_form(reply.text);
  return reply;
}

}  // namespace corvaned
