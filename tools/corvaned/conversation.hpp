#pragma once
// What the stand-in says to a chat message or a voice turn: canned, but about what
// was asked. A holding or listed company named in the question (by symbol or name)
// is answered from the canned portfolio and listings, with its dossier's standing;
// a question about the portfolio as a whole gets its allocation or its gains; any
// other question is told what the stand-in can answer.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvaned {

struct Reply {
  std::string text;         // as shown
  std::string spoken;       // as said aloud: no currency signs
  nlohmann::json data_points = nlohmann::json::array();  // the figures quoted, as voice sources
};

// The dossier's standing on a subject as one sentence, or nullopt when it has none.
using DossierStanding = std::function<std::optional<std::string>(const std::string& subject)>;

// `today` is the date the figures are given as of ("YYYY-MM-DD").
Reply reply_to(const std::string& question, const DossierStanding& dossier, const std::string& today);

}  // namespace corvaned
