// The stand-in's default answers agree with each other, with now and with what the
// host configured: a listed dossier opens, a dossier opened on any subject is that
// subject's and joins the list, a listing search keeps what matches, and the engine
// reports the configured model and its own uptime, and chat and voice answer what was
// asked, each chat in its own conversation. A scenario's variant is served as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "diagnostics/raw_client.hpp"
#include "support/standin_core.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Sends a hand-built HTTP/1.1 request carrying the core's control token as a bearer and returns
// the reply body parsed as JSON. The status line and headers are discarded, so callers judge
// success only by the JSON they get back. "Connection: close" lets read_all finish when the server
// closes the socket. json::parse throws on a body that is not JSON, which ends the calling test.
json ask(const StandinCore& core, const std::string& method, const std::string& target,
         const std::optional<json>& body = std::nullopt) {
  RawClient client(core.connection().port);
  // With no body, the text is empty and Content-Length is 0, so a GET carries no payload.
  const auto text = body ? body->dump() : std::string();
  client.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
              core.connection().control_token + "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
  const auto reply = client.read_all();
  // The first blank line ends the headers, and everything after those four bytes is the body. If
  // none is found, a failure is recorded together with the whole raw reply.
  const auto start = reply.find("\r\n\r\n");
  EXPECT_NE(start, std::string::npos) << reply;
  return json::parse(reply.substr(start + 4));
}

// Collects each row's "subject" from a listing, in listing order. A row whose subject is not a
// string makes the conversion throw.
std::vector<std::string> listed_subjects(const json& list) {
  std::vector<std::string> subjects;
  for (const auto& row : list["dossiers"]) subjects.push_back(row["subject"]);
  return subjects;
}

// Checks that the listing, the detail view and the open call agree, and that an open call changes
// what later calls return.
TEST(StandinWorld, ListedDossiersOpenAndANewOneIsTheSubjectAsked) {
  StandinCore core;
  const auto list = ask(core, "GET", "/research/state");
  ASSERT_TRUE(list.contains("dossiers")) << list.dump();
  for (const auto& row : list["dossiers"]) {
    const std::string subject = row["subject"];
    // The subject goes into the query string without percent-encoding, which only works for plain
    // symbols like the listed ones.
    const auto opened = ask(core, "GET", "/research/state?subject=" + subject);
    ASSERT_TRUE(opened.contains("dossier")) << subject << " is listed but does not open: " << opened.dump();
    EXPECT_EQ(opened["dossier"]["subject"], subject);
    EXPECT_EQ(opened["dossier"]["status"], row["status"]) << subject;
  }
  // Records the baseline that a subject not yet opened has no "dossier" member, so the created
  // case below is a real change.
  EXPECT_FALSE(ask(core, "GET", "/research/state?subject=RELIANCE").contains("dossier")) << "not opened yet";

  // Opening a subject that is already listed must report created false rather than make a second
  // dossier.
  const auto existing = ask(core, "POST", "/research/open", json{{"subject", "INFY"}, {"exchange", "NSE"}});
  EXPECT_EQ(existing["subject"], "INFY");
  EXPECT_EQ(existing["created"], false);

  const auto created = ask(core, "POST", "/research/open", json{{"subject", "RELIANCE"}, {"exchange", "BSE"}});
  EXPECT_EQ(created["subject"], "RELIANCE");
  EXPECT_EQ(created["created"], true);
  EXPECT_EQ(created["dossier"]["subject"], "RELIANCE");
  // A new subject must not inherit the canned prescreen warning that belongs to another subject.
  EXPECT_FALSE(created.contains("prescreen_warning")) << "the canned warning is about a bank";
  // The detail view keeps the exchange passed to open ("BSE", not a default) and starts the stage
  // cursor at "mandate".
  const auto state = ask(core, "GET", "/research/state?subject=RELIANCE");
  ASSERT_TRUE(state.contains("dossier")) << state.dump();
  EXPECT_EQ(state["dossier"]["subject"], "RELIANCE");
  EXPECT_EQ(state["dossier"]["exchange"], "BSE");
  EXPECT_EQ(state["dossier"]["stage_cursor"], "mandate");
  // A second open, this time without an exchange, still reports created false, so the first open
  // was kept.
  const auto again = ask(core, "POST", "/research/open", json{{"subject", "RELIANCE"}});
  EXPECT_EQ(again["created"], false) << "opened once, then saved";
  // The new subject is counted exactly once: the list gains it and the repeated open does not add
  // it again.
  const auto subjects = listed_subjects(ask(core, "GET", "/research/state"));
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "RELIANCE"), 1) << "the new dossier joins the list";
}

// Search results come back as "symbol/exchange" strings in answer order, so each expectation
// checks both what matches and the order.
TEST(StandinWorld, ListingSearchKeepsWhatMatches) {
  StandinCore core;
  const auto symbols = [&](const std::string& query) {
    std::vector<std::string> found;
    const auto answer = ask(core, "GET", "/market/search?" + query);
    for (const auto& row : answer["results"]) found.push_back(row["symbol"].get<std::string>() + "/" + row["exchange"].get<std::string>());
    return found;
  };
  // The query's case differs from the returned symbols, and both exchanges' listings of the one
  // symbol come back, NSE first.
  EXPECT_EQ(symbols("q=Reliance&limit=8"), (std::vector<std::string>{"RELIANCE/NSE", "RELIANCE/BSE"}));
  EXPECT_EQ(symbols("q=inf&limit=8"), (std::vector<std::string>{"INFY/NSE", "INFY/NYSE", "INFIBEAM/NSE"}));
  // The limit cuts the same ordered list as the query with limit=8: 1 keeps only its first entry.
  EXPECT_EQ(symbols("q=inf&limit=1"), (std::vector<std::string>{"INFY/NSE"}));
  // No match yields an empty results array, not an error.
  EXPECT_EQ(symbols("q=zzzz&limit=8"), (std::vector<std::string>{}));
  // The "%20" is decoded to a space, and the two-word query still puts the unspaced symbol first.
  EXPECT_EQ(ask(core, "GET", "/market/search?q=hdfc%20bank&limit=8")["results"][0]["symbol"], "HDFCBANK");
}

// The configured model must be visible in /state while the API key itself is reported only as the
// key_set flag.
TEST(StandinWorld, EngineReportsTheConfiguredModelAndItsOwnUptime) {
  StandinCore core;
  const auto before = ask(core, "GET", "/state");
  // A freshly started core reports under two minutes of uptime.
  EXPECT_LT(before["uptime_s"].get<std::int64_t>(), 120) << "a stand-in just started";
  // "set" is a list of scope/values groups; here one "llm" group sets provider, model and key
  // together.
  ask(core, "POST", "/runtime/config",
      json{{"set", {{{"scope", "llm"}, {"values", {{"LLM_PROVIDER", "openai"}, {"LLM_MODEL", "gpt-6-luna"}, {"LLM_API_KEY", "k"}}}}}}});
  auto state = ask(core, "GET", "/state");
  EXPECT_EQ(state["llm"]["provider"], "openai");
  EXPECT_EQ(state["llm"]["model"], "gpt-6-luna");
  EXPECT_EQ(state["llm"]["key_set"], true);
  // An empty "set" with a "drop" entry removes only the named key, so the model stays and key_set
  // turns false.
  ask(core, "POST", "/runtime/config", json{{"set", json::array()}, {"drop", {{"llm", {"LLM_API_KEY"}}}}});
  state = ask(core, "GET", "/state");
  EXPECT_EQ(state["llm"]["model"], "gpt-6-luna");
  EXPECT_EQ(state["llm"]["key_set"], false);
}

// Whole seconds since the Unix epoch from the system clock, the same unit the core's timestamps
// are compared in.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Formats the UTC calendar day of a Unix time as YYYY-MM-DD by flooring to whole days. For
// example, 0 gives "1970-01-01" and 86399 still gives "1970-01-01". Sixteen bytes hold the ten
// characters and the terminator.
std::string day_of(std::int64_t at) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(at)))};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

// The day `text` names is the day of `at`, or next to it (a day moves as its noon does).
void expect_day_of(const std::string& text, std::int64_t at) {
  // Accepts three day names: the day of `at`, the day before and the day after. For example, for
  // an `at` just after midnight UTC, the previous date also passes.
  EXPECT_TRUE(text == day_of(at) || text == day_of(at - 86400) || text == day_of(at + 86400)) << text << " is not the day of " << at;
}

// `now` is read before the core starts, so every time the core shifts to its own start lies at or
// after it, give or take the slack below.
TEST(StandinWorld, NewsAndMarketTimesAreAsOldAsTheySayNow) {
  const auto now = unix_now();
  StandinCore core;
  const auto news = ask(core, "POST", "/news/gather", json::object());
  EXPECT_EQ(news["freshness"], "fresh");
  const auto as_of = news["as_of"].get<std::int64_t>();
  // Five seconds of slack covers the core starting and answering after `now` was read.
  EXPECT_LE(as_of, now + 5);
  EXPECT_GT(as_of, now - 6 * 3600) << "fresh news is hours old, not months";
  // No news item is published after the gather's own as_of.
  for (const auto& item : news["items"]) EXPECT_LE(item["published_at"].get<std::int64_t>(), as_of);
  const auto market = ask(core, "GET", "/market_move/state");
  const auto market_now = market["now_ts"].get<std::int64_t>();
  // The market's clock is shifted to the present, within two minutes of the test's clock.
  EXPECT_NEAR(static_cast<double>(market_now), static_cast<double>(now), 120.0);
  // Shifting keeps the canned order, so the unlock time stays before the market's now.
  EXPECT_LT(market["clock"]["unlocks_at"].get<std::int64_t>(), market_now) << "the canned order of events holds";
  // The session is the day the moved clock says (the canned "now" is 10:20 UTC, so the same day nearly always).
  expect_day_of(market["clock"]["session_date"].get<std::string>(), market_now);
  // /state reports the same news time as the gather did, within 5 s.
  EXPECT_NEAR(static_cast<double>(ask(core, "GET", "/state")["news"]["as_of"].get<std::int64_t>()), static_cast<double>(as_of), 5.0);

  // With times_as_written, nothing is shifted, so as_of is exactly the literal written in the
  // scenario.
  StandinCore pinned(with_scenario({{"default", {{"times_as_written", true}}}}));
  EXPECT_EQ(ask(pinned, "POST", "/news/gather", json::object())["as_of"], 1773394200) << "a test's pinned clock";
}

// A dossier's and a chat's times read as recent as the news does: what happened hours
// before the canned moment happened hours before now, in the same order and as far
// apart; the day an event happened moves with it, while a period's date does not.
TEST(StandinWorld, DossierAndChatTimesAreRecentAndPeriodDatesStay) {
  // Every shifted time below is checked against this single reading of the clock.
  const auto now = unix_now();
  StandinCore core;
  // Checks that a time is an integer no later than now+120 and later than now-within. For example,
  // within = 6*3600 accepts (now-21600, now+120]. A failed ASSERT here returns only from this
  // lambda, so the caller's later checks still run.
  const auto recent = [&](const json& at, std::int64_t within, const std::string& what) {
    ASSERT_TRUE(at.is_number_integer()) << what << ": " << at.dump();
    EXPECT_LE(at.get<std::int64_t>(), now + 120) << what << " lies ahead";
    EXPECT_GT(at.get<std::int64_t>(), now - within) << what << " is older than it says";
  };

  const auto list = ask(core, "GET", "/research/state");
  // Relies on the first listed dossier being "INFY"; the ASSERT stops the test if the listing
  // order changes.
  const auto& infy_row = list["dossiers"][0];
  ASSERT_EQ(infy_row["subject"], "INFY") << list.dump();
  recent(infy_row["updated_ts"], 6 * 3600, "the INFY row's last update");
  // Filed 113 days before its last check, as its age says, and not a year before now.
  EXPECT_EQ((infy_row["updated_ts"].get<std::int64_t>() - infy_row["revised_at"].get<std::int64_t>()) / 86400,
            infy_row["freshness"]["age_days"]);
  // A 120-day window fits a filing 113 days old while still rejecting an unshifted time from a
  // year back.
  recent(infy_row["revised_at"], 120 * 86400, "the INFY filing");
  // A results meeting is set for its quarter: it stays with its period and its sentence.
  EXPECT_EQ(infy_row["freshness"]["next_results"],
            (json{{"period", "Q4 FY26"}, {"meeting_date", "2026-04-16"}, {"says", "Results on 16 April."}}));

  const auto infy = ask(core, "GET", "/research/state?subject=INFY");
  recent(infy["since_filed"]["checked_ts"], 6 * 3600, "the last news check");
  recent(infy["verdict"]["created_ts"], 120 * 86400, "the filed verdict");
  // Every stage of the filed dossier carries a shifted completion time.
  for (const auto& stage : infy["stages"]) recent(stage["completed_ts"], 120 * 86400, "a filed stage");
  // Guards the loop below, which would otherwise pass with no events at all.
  ASSERT_FALSE(infy["since_filed"]["events"].empty());
  for (const auto& event : infy["since_filed"]["events"]) {
    recent(event["when_ts"], 7 * 86400, "an event since filing");
    // Each event's day label follows its shifted timestamp, within a day either side.
    expect_day_of(event["when"].get<std::string>(), event["when_ts"].get<std::int64_t>());
  }

  // An input's "as of" is the end of the fiscal year it reports: it stays while its filing moves.
  const auto inputs = ask(core, "GET", "/research/inputs?subject=TCS");
  // An input's as_of stays a fixed period date while its created_at is shifted to recent.
  ASSERT_FALSE(inputs["inputs"].empty()) << inputs.dump();
  EXPECT_EQ(inputs["inputs"][0]["as_of"], "2025-03-31");
  recent(inputs["inputs"][0]["created_at"], 6 * 3600, "a requested input");
  // The market calendar's validity is a period too; the session is a day that happened.
  const auto market = ask(core, "GET", "/market_move/state");
  // The calendar's validity date is a period and stays as written.
  EXPECT_EQ(market["clock"]["calendar"]["valid_through"], "2026-12-31");
  expect_day_of(market["clock"]["session_date"].get<std::string>(), market["now_ts"].get<std::int64_t>());

  const auto sessions = ask(core, "GET", "/chat/sessions");
  // Exactly two sessions, with the latest first; the two windows below depend on that order.
  ASSERT_EQ(sessions["sessions"].size(), 2u) << sessions.dump();
  recent(sessions["sessions"][0]["updated_ts"], 6 * 3600, "the latest chat");
  recent(sessions["sessions"][1]["updated_ts"], 3 * 86400, "the earlier chat");
  // In each session, creation comes strictly before the last update.
  for (const auto& session : sessions["sessions"]) EXPECT_LT(session["created_ts"], session["updated_ts"]);
  const auto history = ask(core, "GET", "/chat/history?session_id=default&limit=100");
  ASSERT_FALSE(history["messages"].empty());
  for (const auto& message : history["messages"]) recent(message["ts"], 6 * 3600, "a chat message");
  // The "default" session is the latest listed one, and its last message set its updated time.
  EXPECT_EQ(history["messages"].back()["ts"], sessions["sessions"][0]["updated_ts"]) << "the session was last updated by its last message";

  // The portfolio is valued as of now, and a holding's chart runs up to now.
  const auto overview = ask(core, "GET", "/portfolio/overview");
  recent(overview["as_of"], 6 * 3600, "the portfolio's valuation");
  for (const auto& holding : overview["holdings"]) {
    // Holdings with no price time, or a null one, are skipped.
    if (holding.contains("price_as_of") && !holding["price_as_of"].is_null()) {
      // Three days allows for a market that has been closed since its last price.
      recent(holding["price_as_of"], 3 * 86400, holding["symbol"].get<std::string>() + "'s price");  // a market closed since
    }
  }
  const auto chart = ask(core, "GET", "/market/chart?symbol=INFY&exchange=NSE&range=1y");
  ASSERT_FALSE(chart["points"].empty()) << chart.dump();
  // The last point of a one-year chart lies within a week of now, and the first within 400 days.
  recent(chart["points"].back()["ts"], 7 * 86400, "the chart's last close");
  recent(chart["points"].front()["ts"], 400 * 86400, "the chart's first close");

  // A plugin's capability was checked lately, not months ago.
  const auto plugins = ask(core, "GET", "/plugins");
  // Counts the probes checked so the test cannot pass with no probe times at all.
  std::size_t probes = 0;
  for (const auto& plugin : plugins["plugins"]) {
    // Plugins without a probes object, and probes without probed_ts, are skipped rather than
    // failed.
    if (!plugin.contains("probes") || !plugin["probes"].is_object()) continue;
    for (const auto& [name, probe] : plugin["probes"].items()) {
      if (!probe.contains("probed_ts")) continue;
      recent(probe["probed_ts"], 6 * 3600, "the " + name + " probe");
      ++probes;
    }
  }
  EXPECT_GT(probes, 0u) << plugins.dump();

  // A dossier opened here was opened now, whatever its subject.
  for (const auto* subject : {"HDFCBANK", "RELIANCE"}) {
    // A dossier opened during the test is stamped at request time, within 120 s, whatever its
    // subject.
    const auto opened = ask(core, "POST", "/research/open", json{{"subject", subject}, {"exchange", "NSE"}});
    recent(opened["dossier"]["opened_at"], 120, std::string(subject) + " opened");
    const auto state = ask(core, "GET", std::string("/research/state?subject=") + subject);
    recent(state["dossier"]["created_ts"], 120, std::string(subject) + " created");
  }

  // A pinned core serves its times unshifted, equal to the scenario's literals.
  StandinCore pinned(with_scenario({{"default", {{"times_as_written", true}}}}));
  EXPECT_EQ(ask(pinned, "GET", "/research/state?subject=INFY")["since_filed"]["filed_ts"], 1763618400) << "a test's pinned clock";
  EXPECT_EQ(ask(pinned, "GET", "/chat/sessions")["sessions"][0]["updated_ts"], 1773393010);
}

// A chat message and a voice turn are answered about what they name, from the same
// portfolio, listings and dossiers the other screens show.
TEST(StandinWorld, ChatAndVoiceAnswerWhatWasAsked) {
  StandinCore core;
  // Sends every question in session "s-1", checks that the session id is echoed and returns the
  // reply text; a reply that is not a string throws.
  const auto chat = [&](const std::string& message) {
    const auto answer = ask(core, "POST", "/chat", json{{"message", message}, {"session_id", "s-1"}});
    EXPECT_EQ(answer["session_id"], "s-1");
    return answer["reply"].get<std::string>();
  };
  // One question and the fragments its reply must contain.
  struct Case {
    std::string question;
    std::vector<std::string> said;  // each is in the reply
  };
  // Each fragment is looked for as a substring, so the rest of the wording is free to change.
  for (const auto& [question, said] : std::vector<Case>{
           {"What moved RELIANCE today?", {"RELIANCE (Reliance Industries Ltd, NSE) is at \u20b91,275.60, down 1.21% today.",
                                           "40 shares", "6.9% of the portfolio", "no cost is on file",
                                           "It has no dossier yet"}},
           {"how did infosys guide?", {"INFY (Infosys Ltd, NSE) is at \u20b91,718.40, up 1.12% today.",
                                       "18.47% above your average cost of \u20b91,450.50",
                                       "Its dossier is complete: Quality compounder at a fair price."}},
           {"TCS or hdfc bank?", {"TCS (Tata Consultancy Services Ltd, NSE)", "2.96% below your average cost",
                                  "Its dossier is in progress, at the moat stage.", "HDFCBANK (HDFC Bank Ltd, NSE)",
                                  "\u20b92,53,395.00"}},
           {"Tell me about State Bank of India", {"SBIN (State Bank of India, NSE) is not among your holdings."}},
           {"What moved my biggest position today?", {"HDFCBANK (HDFC Bank Ltd, NSE) is at \u20b91,689.30, up 0.35% today."}},
           {"How is my portfolio allocated?", {"HDFCBANK 34.3%, INFY 27.9%, cash 16.3%, TCS 14.3%, RELIANCE 6.9%", "AAPL (USD)"}},
           {"Which holdings are furthest from cost?", {"INFY +18.47% (\u20b932,148.00), AAPL +17.38% ($317.00)",
                                                       "TCS \u22122.96% (\u2212\u20b93,217.50)", "RELIANCE has no cost on file."}},
           {"What is the weather in Pune?", {"\u201cWhat is the weather in Pune?\u201d names none of your holdings",
                                            "INFY, TCS, HDFCBANK, RELIANCE or AAPL"}},
       }) {
    const auto reply = chat(question);
    for (const auto& part : said) EXPECT_NE(reply.find(part), std::string::npos) << question << " -> " << reply << "\nlacks: " << part;
  }
  // An answer about one holding mentions no other holding's symbol.
  EXPECT_EQ(chat("What moved RELIANCE today?").find("INFY"), std::string::npos) << "only what was asked";
  // The spoken text spells out the sign and currency in words, where the chat reply used symbols.
  const auto spoken_gains = ask(core, "POST", "/voice/turn", json{{"transcript", "my gains?"}, {"turn_id", "t-2"}});
  EXPECT_NE(spoken_gains["speech_text"].get<std::string>().find("TCS minus 2.96 percent (minus 3,217.50 rupees)"), std::string::npos)
      << spoken_gains.dump();

  // A dossier opened here is what the answers then say about its subject.
  ask(core, "POST", "/research/open", json{{"subject", "RELIANCE"}, {"exchange", "NSE"}});
  // After open, answers about that subject report its dossier as open rather than missing.
  EXPECT_NE(chat("and RELIANCE now?").find("Its dossier is open"), std::string::npos);

  const auto turn = ask(core, "POST", "/voice/turn",
                        json{{"session_id", "vs-1"}, {"turn_id", "t-7"}, {"transcript", "what moved TCS"},
                             {"context_revision", "r"}, {"client_context", json::object()}, {"locale", "en-US"}});
  EXPECT_EQ(turn["ok"], true);
  EXPECT_EQ(turn["turn_id"], "t-7");
  // rfind(text, 0) == 0 is a prefix test, so the display text must start with this sentence.
  EXPECT_EQ(turn["display_text"].get<std::string>().rfind("TCS (Tata Consultancy Services Ltd, NSE) is at \u20b93,512.75, down 0.48% today.", 0), 0u)
      << turn.dump();
  EXPECT_EQ(turn["speech_text"].get<std::string>().rfind("Tata Consultancy Services is at 3,512.75 rupees, down 0.48 percent today.", 0), 0u)
      << turn.dump();
  // The second data point is the day's change of the asked subject, matching the -0.48% in the
  // text.
  ASSERT_EQ(turn["data_points"].size(), 2u) << turn.dump();
  EXPECT_EQ(turn["data_points"][1]["field"], "change_pct");
  EXPECT_EQ(turn["data_points"][1]["subject"], "TCS");
  EXPECT_DOUBLE_EQ(turn["data_points"][1]["value"].get<double>(), -0.48);
  // Every voice turn carries the same fixed policy object.
  EXPECT_EQ(turn["policy"], (json{{"research_only", true}, {"transaction_capability", false}}));
}

// A holding's 52-week levels hold its own price, in its own currency; the falsifiers
// suggested from Infosys's filings are offered for Infosys only.
TEST(StandinWorld, LevelsAndSuggestionsAreTheSubjectsOwn) {
  StandinCore core;
  struct Case {
    std::string symbol, exchange;
    double price;
    std::string currency;
  };
  // Each case pairs a subject with its last close and the currency its levels are quoted in.
  for (const auto& [symbol, exchange, price, currency] : std::vector<Case>{
           {"INFY", "NSE", 1718.4, "INR"}, {"RELIANCE", "NSE", 1275.6, "INR"}, {"TCS", "NSE", 3512.75, "INR"}, {"AAPL", "NASDAQ", 214.1, "USD"}}) {
    // Both requested recent spans are tried for every subject.
    for (const auto* days : {"100", "200"}) {
      const auto levels = ask(core, "GET", "/market/levels?symbol=" + symbol + "&exchange=" + exchange + "&recent_days=" + days);
      EXPECT_DOUBLE_EQ(levels["last_close"].get<double>(), price) << symbol << " " << levels.dump();
      EXPECT_LT(levels["low_52w"].get<double>(), price) << symbol;
      EXPECT_GT(levels["high_52w"].get<double>(), price) << symbol;
      // The recent high never exceeds the 52-week high.
      EXPECT_LE(levels["recent_high"].get<double>(), levels["high_52w"].get<double>()) << symbol;
      EXPECT_EQ(levels["currency"], currency) << symbol;
      // A request for 200 days is served as 200, but a request for 100 is served as 30, so
      // recent_days is not simply echoed.
      EXPECT_EQ(levels["span_days"], std::string(days) == "200" ? 200 : 30) << symbol;
    }
  }
  // Exact levels for one subject pin the canned numbers, beyond the ordering checks above.
  const auto infy = ask(core, "GET", "/market/levels?symbol=INFY&exchange=NSE&recent_days=100");
  EXPECT_EQ(infy["high_52w"], 1990.0);
  EXPECT_EQ(infy["low_52w"], 1352.0);

  // Returns how many candidates the suggest call offers for a subject.
  const auto suggested = [&](const std::string& subject) {
    return ask(core, "POST", "/research/brief/suggest", json{{"subject", subject}})["candidates"].size();
  };
  // Only this subject gets candidates; other subjects get none, not a copy of its two.
  EXPECT_EQ(suggested("INFY"), 2u);
  EXPECT_EQ(suggested("RELIANCE"), 0u);
  EXPECT_EQ(suggested("HDFCBANK"), 0u);
}

// Each chat session holds its own conversation: a listed one its own, a message sent
// here joins its session and brings a new one into the list, a deleted one is gone.
TEST(StandinWorld, EachChatHoldsItsOwnConversation) {
  StandinCore core;
  // Returns a session's message contents, oldest first; a limit of 100 covers every session here.
  const auto contents = [&](const std::string& session) {
    std::vector<std::string> said;
    const auto history = ask(core, "GET", "/chat/history?limit=100&session_id=" + session);
    for (const auto& message : history["messages"]) said.push_back(message["content"]);
    return said;
  };
  // Returns session titles in listing order, latest first.
  const auto titles = [&] {
    std::vector<std::string> listed;
    const auto sessions = ask(core, "GET", "/chat/sessions");
    for (const auto& row : sessions["sessions"]) listed.push_back(row["title"]);
    return listed;
  };
  const auto banks = ask(core, "GET", "/chat/history?limit=100&session_id=banks-q4");
  ASSERT_EQ(banks["session_exists"], true) << banks.dump();
  EXPECT_EQ(banks["messages"].back()["content"], "HDFC Bank’s deposit growth outpaced loans for a second quarter.")
      << "the conversation its row previews";
  // The second-listed session's updated time is that of its own last message.
  EXPECT_EQ(banks["messages"].back()["ts"], ask(core, "GET", "/chat/sessions")["sessions"][1]["updated_ts"]);
  EXPECT_EQ(contents("default").front(), "How did Infosys guide for FY27?");
  // An unknown session id answers with session_exists false and an empty array, not an error.
  const auto unknown = ask(core, "GET", "/chat/history?limit=100&session_id=never-used");
  EXPECT_EQ(unknown["session_exists"], false);
  EXPECT_EQ(unknown["messages"], json::array());

  // A message to a new session stores the question and then the reply, in that order.
  const auto reply = ask(core, "POST", "/chat", json{{"message", "How is my portfolio allocated?"}, {"session_id", "s-new"}})["reply"].get<std::string>();
  EXPECT_EQ(contents("s-new"), (std::vector<std::string>{"How is my portfolio allocated?", reply}));
  // The new session is listed first because it was updated last.
  EXPECT_EQ(titles(), (std::vector<std::string>{"How is my portfolio allocated?", "Infosys guidance", "Bank NIFTY into results"}))
      << "the new chat first, the latest";
  // Four earlier messages plus this question and its reply give six, so the question lands at
  // index 4.
  ask(core, "POST", "/chat", json{{"message", "What moved TCS?"}, {"session_id", "default"}});
  const auto defaults = contents("default");
  ASSERT_EQ(defaults.size(), 6u);
  EXPECT_EQ(defaults[4], "What moved TCS?");
  // Another session still holds its four messages.
  EXPECT_EQ(contents("banks-q4").size(), 4u) << "another chat is untouched";

  // Paging back from the newest, by the oldest id of the page before.
  const auto newest = ask(core, "GET", "/chat/history?limit=4&session_id=default");
  // With limit 4 over six messages, the newest four come back and has_more is true.
  EXPECT_EQ(newest["messages"].size(), 4u);
  EXPECT_EQ(newest["has_more"], true);
  // oldest_id is passed as its JSON text, so a numeric id goes in bare. The two remaining messages
  // follow, oldest first, with has_more false.
  const auto older = ask(core, "GET", "/chat/history?limit=4&session_id=default&before_id=" + newest["oldest_id"].dump());
  EXPECT_EQ(older["messages"].size(), 2u);
  EXPECT_EQ(older["has_more"], false);
  EXPECT_EQ(older["messages"][0]["content"], "How did Infosys guide for FY27?");

  // Two deletion routes, by the sessions id and by the history session_id, both remove a session
  // from the list.
  ask(core, "DELETE", "/chat/sessions?id=banks-q4");
  ask(core, "DELETE", "/chat/history?session_id=s-new");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Infosys guidance"}));
  EXPECT_EQ(ask(core, "GET", "/chat/history?limit=100&session_id=banks-q4")["session_exists"], false);
  // A deleted session answers with no messages.
  EXPECT_EQ(contents("s-new"), std::vector<std::string>{});
}

// Scenario answers pick a named variant per endpoint and serve it regardless of the request.
TEST(StandinWorld, AScenarioVariantIsServedAsWritten) {
  StandinCore core(with_scenario({{"default", {{"answers", {{"research.open", "existing"}, {"state.get", "uptime2m"}}}}}}));
  // The "existing" variant answers with its own subject even though another was asked.
  EXPECT_EQ(ask(core, "POST", "/research/open", json{{"subject", "RELIANCE"}})["subject"], "TCS");
  EXPECT_EQ(ask(core, "GET", "/state")["uptime_s"], 120);

  StandinCore canned(with_scenario({{"default", {{"answers", {{"chat.send", "default"}, {"voice.turn", "default"}}}}}}));
  // The canned "default" chat variant ignores the question and replies with its written text.
  EXPECT_EQ(ask(canned, "POST", "/chat", json{{"message", "What moved RELIANCE?"}})["reply"].get<std::string>().rfind("Infosys guided", 0), 0u);
  // Even the canned voice variant answers with the request's own turn_id.
  EXPECT_EQ(ask(canned, "POST", "/voice/turn", json{{"transcript", "what moved RELIANCE"}, {"turn_id", "t-1"}})["turn_id"], "t-1");
}

}  // namespace
}  // namespace corvane::test
