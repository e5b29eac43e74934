// Lines a developer could write by accident that would hand the page a value in
// an order nobody wrote. tests/json/extra.cmake compiles this file once per case
// and expects each build to stop with PageJson's own message; with no case
// defined the file compiles, so a case fails for that reason alone.
#include <map>
#include <string>
#include <vector>

#include "json/page_json.hpp"

using corvane::PageJson;

PageJson refused() {
  const nlohmann::json sorted = {{"ok", true}, {"added", 0}};
  PageJson answer = {{"ok", true}, {"verified", false}};
#if defined(SORTED_ANSWER)
  answer = sorted;
#elif defined(SORTED_MEMBER)
  answer = {{"ok", true}, {"sync", sorted}};
#elif defined(SORTED_MEMBER_ASSIGNED)
  answer["sync"] = sorted;
#elif defined(SORTED_ELEMENT)
  answer = PageJson::array();
  answer.emplace_back(sorted);
#elif defined(SORTED_LIST)
  answer = std::vector<nlohmann::json>{sorted};
#elif defined(SORTED_MAP)
  answer = std::map<std::string, nlohmann::json>{{"sync", sorted}};
#elif defined(ORDERED_ELSEWHERE)
  // An ordered_json may hold a sorted value converted without a word.
  answer["sync"] = nlohmann::ordered_json{{"detail", sorted}};
#elif defined(SORTED_SCALAR)
  // Refused by type, whatever the value holds.
  answer["detail"] = nlohmann::json("text");
#endif
  answer["named"] = corvane::in_name_order(sorted);
  return answer;
}
