#include "collector/forward/postgresql/PostgreSQLSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/collector/forward/PersistentClient.h"
#include "support/CollectorProcess.h"
#include "support/Files.h"
#include "support/PostgreSQLServer.h"
#include "support/RawServer.h"
#include "support/TestServer.h"
#include "support/WaitFor.h"

namespace zentara::collector {
namespace {

const std::array<std::string, 3> names{"delivered", "refused: ", "failed: "};
constexpr std::int64_t noon = 1'763'899'200'123;  // 2025-11-23 12:00:00.123 UTC

/// Good events with sequence numbers from `first` on, each with a UUID of its own.
std::vector<ForwardedEvent> eventsFrom(std::int64_t first, std::int64_t count) {
    static std::deque<std::string> uuids;  // the events borrow them
    std::vector<ForwardedEvent> events;
    for (auto number = first; number < first + count; ++number) {
        const auto digits = std::to_string(100'000'000'000 + number);
        const auto& uuid = uuids.emplace_back("ABCDEF01-0000-4000-8000-" + digits);
        events.push_back({noon, true, "client", "tenant", "page-view-2", uuid, "", "", "context",
                          number, noon - 1, "[]", "{}", R"({"event":{}})"});
    }
    return events;
}

/// For each run of equal outcomes a line: their number, "delivered", or why not.
std::string deliver(Sink& sink, std::span<const ForwardedEvent> events) {
    std::string lines;
    std::string last;
    std::size_t count = 0;
    const auto end = [&] {
        if (count > 0) lines += std::to_string(count) + ' ' + last + '\n';
        count = 0;
    };
    for (const auto& [outcome, reason] : sink.deliver(events)) {
        auto text = names.at(static_cast<std::size_t>(outcome)) + reason;
        if (text != last) end();
        last = std::move(text);
        ++count;
    }
    end();
    return lines;
}

std::string makeError(const Sink::Settings& settings) {
    try {
        const PostgreSQLSink sink(settings);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

class PostgreSQLSinkTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        authority_ = std::make_unique<test::TestAuthority>();
        const auto certificate = authority_->issue();
        server_ = std::make_unique<test::PostgreSQLServer>(&certificate);
    }
    static void TearDownTestSuite() {
        server_.reset();
        authority_.reset();
    }

    PostgreSQLSinkTest() { (void)rows("DROP SCHEMA IF EXISTS zentara CASCADE"); }

    /// The first column, joined by spaces.
    static std::string rows(const std::string& sql) {
        PostgreSQLConnection connection(server_->url(), never_);
        const auto result = connection.run("SET TIME ZONE 'UTC';" + sql);
        std::string text;
        for (int row = 0; row < result.count(); ++row) {
            text += row == 0 ? "" : " ";
            text += result.text(row, 0);
        }
        return text;
    }
    static PostgreSQLSink sink(const std::string& parameters = {}) {
        return PostgreSQLSink({server_->url() + parameters, {}, {}});
    }
    /// Rows and different action UUIDs in both tables.
    static std::string counts() {
        return rows(
            "SELECT concat_ws('|', (SELECT count(*) FROM zentara.events), (SELECT count(DISTINCT "
            "action_uuid) FROM zentara.events), (SELECT count(*) FROM zentara.action_uuids))");
    }
    /// What becomes of events if `act` is called while they wait for the lock of a table.
    template <typename Act>
    static std::string deliverLocked(Sink& sink, std::span<const ForwardedEvent> events,
                                     const std::string& table, const Act& act) {
        PostgreSQLConnection other(server_->url(), never_);
        (void)other.run("BEGIN; LOCK TABLE " + table);
        auto outcomes = std::async(std::launch::async, [&] { return deliver(sink, events); });
        const std::string waiting =
            "SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock'";
        EXPECT_TRUE(test::eventually([&] { return !rows(waiting).empty(); }));
        act(rows(waiting));
        return outcomes.get();
    }

    static inline std::unique_ptr<test::TestAuthority> authority_;
    static inline std::unique_ptr<test::PostgreSQLServer> server_;
    static inline const StopSignal never_;
};

TEST_F(PostgreSQLSinkTest, PasswordInTheURLIsRefused) {
    const std::string secret =
        "other users of this machine can see a password in a command line: put it into ~/.pgpass, "
        "the file that PGPASSFILE names, or a service file (postgresql://?service=NAME)";
    const std::string unreadable =
        "libpq cannot read this URL; postgresql://USER@HOST:PORT/DATABASE?PARAMETER=VALUE is "
        "expected";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"postgresql://me:secret@host/database", secret},
        {"postgresql://host/database?password=secret", secret},
        {"postgresql://host/database?sslpassword=secret", secret},
        {"postgresql://me:secret@host/database?passwrd=secret", unreadable},
        {"postgresql://me@host:1,other:2/database?sslmode=require", ""},
    };
    for (const auto& [url, error] : cases)
        EXPECT_EQ(makeError({url, {}, {}}), error) << url;
    EXPECT_EQ(makeError({"postgresql://host", "file", {}}),
              "postgresql:// has no file of settings: its parameters are in the URL, and what is "
              "secret in ~/.pgpass or a service file");
}

TEST_F(PostgreSQLSinkTest, ColumnsHoldTheEvent) {
    using namespace std::string_view_literals;
    const ForwardedEvent bad{noon,          false,
                             "the client",  "the tenant",
                             "page-view-2", "01234567-89ab-CDEF-0123-456789abcdef",
                             "GST",         "\xE9\0"sv,
                             "the context", -7,
                             INT64_MIN,     R"([{"path": "\\\u0000", "message": "\\u0000"}])",
                             "{}",          R"({"event": {"title": "\\u0000"}})"};
    auto nul = bad;
    nul.schema = "dashless";
    nul.actionUUID = "no UUID";
    nul.userType = nul.userToken = "";
    nul.actionTs = -1;
    nul.good = true;
    nul.record = R"({"event": {"title": "\\\u0000"}})";
    auto database = sink();
    EXPECT_EQ(deliver(database, std::array{bad, nul}), "2 delivered\n");
    // As text, a row doubles quotes and backslashes.
    EXPECT_EQ(
        rows("SELECT e::text FROM zentara.events e ORDER BY schema_version DESC"),
        R"(("2025-11-23 12:00:00.123+00",,-7,01234567-89ab-cdef-0123-456789abcdef,f,page-view,2,)"
        R"("the tenant","the client","the context",GST,"é ",)"
        R"("[{""path"": ""\\\\�"", ""message"": ""\\\\u0000""}]",)"
        R"("{""event"": {""title"": ""\\\\u0000""}}",) )"
        R"(("2025-11-23 12:00:00.123+00","1969-12-31 23:59:59.999+00",-7,)"
        R"(0168cd2b-f477-8eb9-b3dd-e0e996ab6f83,t,dashless,"","the tenant","the client",)"
        R"("the context",,,,,"{""event"": {""title"": ""\\\\\\u0000""}}"))");
}

TEST_F(PostgreSQLSinkTest, RedeliveredEventsAreThereOnce) {
    auto events = eventsFrom(1, 20);
    auto twice = events;
    twice.insert(twice.end(), events.begin() + 5, events.begin() + 15);
    const std::string lower = "abcdef01-0000-4000-8000-100000000003";
    twice.back().actionUUID = lower;
    auto first = sink();
    EXPECT_EQ(deliver(first, std::span(twice).first(10)), "10 delivered\n");
    EXPECT_EQ(deliver(first, twice), "30 delivered\n");
    auto other = sink();
    EXPECT_EQ(deliver(other, twice), "30 delivered\n");
    EXPECT_EQ(counts(), "20|20|20");
    EXPECT_EQ(rows("SELECT string_agg(sequence::text, ' ' ORDER BY ctid) FROM zentara.events"),
              "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
}

TEST_F(PostgreSQLSinkTest, WritersAtOnceStoreEachEventOnce) {
    const auto events = eventsFrom(1, 400);
    // The tables and the partition, too, are made by several at once.
    test::inThreads(4, [&](int thread) {
        auto mine = events;
        if (thread % 2 == 1) std::ranges::reverse(mine);
        auto database = sink();
        for (std::size_t at = 0; at < mine.size(); at += 40)
            EXPECT_EQ(deliver(database, std::span(mine).subspan(at, 40)), "40 delivered\n");
    });
    EXPECT_EQ(counts(), "400|400|400");
}

TEST_F(PostgreSQLSinkTest, EachDayHasItsPartition) {
    constexpr std::int64_t day = 86'400'000;
    auto events = eventsFrom(1, 4);
    events[0].receivedAt = noon / day * day - 1;
    events[1].receivedAt = noon / day * day;
    events[2].receivedAt = noon / day * day + day - 1;
    events[3].receivedAt = noon / day * day + day;
    auto database = sink("?options=-c%20TimeZone%3DAsia/Tokyo");
    EXPECT_EQ(deliver(database, events), "4 delivered\n");
    const std::string partitions =
        "SELECT tableoid::regclass || '|' || count(*) FROM zentara.events GROUP BY tableoid ORDER "
        "BY 1";
    EXPECT_EQ(rows(partitions),
              "zentara.events_20251122|1 zentara.events_20251123|2 zentara.events_20251124|1");

    (void)rows("DROP TABLE zentara.events_20251122");
    auto late = eventsFrom(9, 1);
    late[0].receivedAt = events[0].receivedAt;
    EXPECT_EQ(deliver(database, late),
              "1 failed: PostgreSQL: no partition of relation \"events\" found for row\n");
    EXPECT_EQ(deliver(database, late), "1 delivered\n");
    EXPECT_EQ(rows(partitions),
              "zentara.events_20251122|1 zentara.events_20251123|2 zentara.events_20251124|1");
}

TEST_F(PostgreSQLSinkTest, RefusedEventLeavesTheOthers) {
    auto events = eventsFrom(1, 13);
    auto database = sink();
    EXPECT_EQ(deliver(database, std::span(events).first(1)), "1 delivered\n");
    (void)rows("ALTER TABLE zentara.events ADD CONSTRAINT known CHECK (tenant <> 'unknown')");
    events[4].tenant = "unknown";
    events[11].record = "{";
    EXPECT_EQ(deliver(database, events),
              "4 delivered\n"
              "1 refused: PostgreSQL: new row for relation \"events_20251123\" violates check "
              "constraint \"known\"\n"
              "6 delivered\n"
              "1 refused: PostgreSQL: invalid input syntax for type json\n"
              "1 delivered\n");
    EXPECT_EQ(counts(), "11|11|11");
}

TEST_F(PostgreSQLSinkTest, UnusableServerFailsTheBatch) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"?dbname=missing", "FATAL:  database \"missing\" does not exist"},
        {"?user=stranger", "FATAL:  role \"stranger\" does not exist"},
        {"?options=-c%20default_transaction_read_only%3Don", "session is read-only"},
    };
    const auto events = eventsFrom(1, 2);
    for (const auto& [parameters, reason] : cases) {
        auto database = sink(parameters);
        const auto outcomes = deliver(database, events);
        // The beginning has the port.
        EXPECT_TRUE(outcomes.starts_with("2 failed: PostgreSQL: connection to server at ") &&
                    outcomes.ends_with(" failed: " + reason + '\n'))
            << outcomes;
    }
}

TEST_F(PostgreSQLSinkTest, ServerIsVerifiedByItsAuthority) {
    const test::TestAuthority other;
    const auto events = eventsFrom(1, 2);
    const std::string verified = "?sslmode=verify-full&sslrootcert=";
    auto database = sink(verified + authority_->file());
    EXPECT_EQ(deliver(database, events), "2 delivered\n");
    auto deceived = sink(verified + other.file());
    EXPECT_THAT(deliver(deceived, events), testing::HasSubstr("certificate verify failed"));
    EXPECT_EQ(counts(), "2|2|2");
}

TEST_F(PostgreSQLSinkTest, LostConnectionIsMadeAnew) {
    const auto events = eventsFrom(1, 5);
    auto database = sink();
    EXPECT_EQ(deliver(database, std::span(events).first(2)), "2 delivered\n");
    // Some texts have the library's words, too.
    EXPECT_THAT(deliverLocked(database, events, "zentara.events",
                              [](const std::string& process) {
                                  (void)rows("SELECT pg_terminate_backend(" + process + ")");
                              }),
                testing::MatchesRegex("5 failed: PostgreSQL: (FATAL:  )?terminating connection due "
                                      "to administrator command.*\n"));
    EXPECT_EQ(deliver(database, events), "5 delivered\n");
    EXPECT_EQ(counts(), "5|5|5");
}

TEST_F(PostgreSQLSinkTest, KilledServerLosesAndDoublesNothing) {
    constexpr int batches = 60;
    constexpr std::int64_t size = 50;
    test::Signal stored;
    std::jthread writer([&] {
        auto database = sink();
        for (int batch = 0; batch < batches; ++batch) {
            const auto events = eventsFrom(batch * size, size);
            const auto isStored = [&] {
                return deliver(database, events) == "50 delivered\n";
            };
            EXPECT_TRUE(test::eventually(isStored));
            stored.notify();
        }
    });
    for (std::size_t before : {1U, 20U, 40U}) {
        EXPECT_TRUE(stored.waitFor(before));
        server_->kill();
        server_->start();
    }
    writer.join();
    EXPECT_EQ(counts(), "3000|3000|3000");
}

TEST_F(PostgreSQLSinkTest, KillsOfCollectorsLoseNothing) {
    const test::TemporaryDirectory folder;
    const auto start = [&] {
        return std::make_unique<test::CollectorProcess>(
            ZENTARA_EXAMPLES "/schemas",
            std::vector<std::string>{"--no-https", "--forward", server_->url(), "--outbox",
                                     folder.path() / "outbox"});
    };
    test::PersistentClient client("client");
    auto posted = [&, before = std::size_t{0}]() mutable {
        EXPECT_TRUE(test::eventually([&] { return client.acknowledged().size() > before + 20; }));
        before = client.acknowledged().size();
    };
    auto collector = start();
    client.moveTo(collector->url());
    std::jthread posting([&](const std::stop_token& end) { client.run(end); });
    for (int round = 0; round < test::killsAskedFor(2); ++round) {
        posted();
        server_->kill();
        posted();
        collector->stop(SIGKILL);
        collector = start();
        client.moveTo(collector->url());
        posted();
        server_->start();
    }
    posting.request_stop();
    posting.join();
    const auto stored = [] {
        std::istringstream uuids(rows("SELECT record ->> 'actionUUID' FROM zentara.events"));
        return std::set<std::string>(std::istream_iterator<std::string>(uuids), {});
    };
    EXPECT_TRUE(test::eventually([&] {
        return !rows("SELECT to_regclass('zentara.events')").empty() &&
               std::ranges::includes(stored(), client.acknowledged());
    }));
    const auto count = std::to_string(stored().size());
    EXPECT_EQ(counts(), count + '|' + count + '|' + count);
}

TEST_F(PostgreSQLSinkTest, OlderTablesAreMigrated) {
    const std::array scripts{"CREATE TABLE zentara.sample (a text)",
                             "ALTER TABLE zentara.sample ADD b text",
                             "INSERT INTO zentara.sample VALUES ('a', 'b')"};
    PostgreSQLConnection connection(server_->url(), never_);
    const PostgreSQLTables first(connection, std::span(scripts).first(1));
    EXPECT_EQ(rows("SELECT version FROM zentara.version"), "1");
    test::inThreads(3, [&](int) {
        PostgreSQLConnection own(server_->url(), never_);
        const PostgreSQLTables tables(own, scripts);
    });
    EXPECT_EQ(rows("SELECT version FROM zentara.version"), "3");
    EXPECT_EQ(rows("SELECT a || b FROM zentara.sample"), "ab");
    auto older = sink();
    EXPECT_EQ(deliver(older, eventsFrom(1, 1)),
              "1 failed: PostgreSQL: the tables were made by a later version of this collector (3 "
              "instead of 1)\n");
}

TEST_F(PostgreSQLSinkTest, SilentHostIsPassedOver) {
    test::Signal connected;
    const test::RawServer silent([&](test::RawConnection& connection) {
        connected.notify();
        connection.waitForClose();
    });
    const auto events = eventsFrom(1, 2);
    const auto url = server_->url();
    const auto at = url.find('@') + 1;
    const auto both = url.substr(0, at) + "127.0.0.1:" + std::to_string(silent.port()) + "," +
                      url.substr(at) + "?connect_timeout=1";
    PostgreSQLSink database({both, {}, {}});
    EXPECT_EQ(deliver(database, events), "2 delivered\n");

    PostgreSQLSink waiting({both + "00", {}, {}});
    auto outcomes = std::async(std::launch::async, [&] { return deliver(waiting, events); });
    EXPECT_TRUE(connected.waitFor(2));
    waiting.stop();
    EXPECT_EQ(outcomes.get(), "2 failed: PostgreSQL: stopped\n");
}

TEST_F(PostgreSQLSinkTest, StopEndsAWaitForTheServer) {
    const auto events = eventsFrom(1, 3);
    auto database = sink();
    EXPECT_EQ(deliver(database, std::span(events).first(1)), "1 delivered\n");
    EXPECT_EQ(deliverLocked(database, events, "zentara.action_uuids",
                            [&](const std::string&) { database.stop(); }),
              "3 failed: PostgreSQL: stopped\n");
    EXPECT_EQ(deliver(database, events), "3 failed: PostgreSQL: stopped\n");
}

}  // namespace
}  // namespace zentara::collector
