// The store on SQLite: the engine's own faults (a file that is not a database, a file it may
// not write), the default file, the store URLs, and the spool in front of a shared store.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "results/OpenStore.h"
#include "results/SpooledStore.h"
#include "results/SqlStore.h"
#include "results/SqliteConnection.h"
#include "results/TimeText.h"
#include "tests/results/StoreBackend.h"

namespace veska::results::test {

namespace fs = std::filesystem;

namespace {

/// A folder of its own under the temporary folder, removed at the end.
struct TempFolder {
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "veska-results.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

class SqliteBackend final : public Backend {
  public:
    void Create() override { folder_ = std::make_unique<TempFolder>(); }
    void Drop() override { folder_.reset(); }
    std::unique_ptr<SqlConnection> Connect() override {
        std::string error;
        auto connection = SqliteConnection::Open(File(), error);
        EXPECT_NE(connection, nullptr) << error;
        return connection;
    }
    std::string Url() const override { return "sqlite:" + File(); }

  private:
    std::string File() const { return (folder_->path / "results.sqlite").string(); }
    std::unique_ptr<TempFolder> folder_;
};

std::unique_ptr<SqlStore> StoreAt(const std::string& path) {
    std::string error;
    auto connection = SqliteConnection::Open(path, error);
    EXPECT_NE(connection, nullptr) << error;
    return std::make_unique<SqlStore>(std::move(connection), path);
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Backend& TestBackend() {
    static SqliteBackend backend;
    return backend;
}

namespace {

TEST(SqliteStore, AFileThatIsNotADatabaseIsNamedAndLeftAsItIs) {
    TempFolder folder;
    const fs::path file = folder.path / "results.sqlite";
    const std::string garbage(4096, 'x');
    std::ofstream(file, std::ios::binary) << garbage;

    auto store = StoreAt(file.string());
    const PutResult put = store->Put(SampleResult(1, "2026-03-01T08:00:00.000Z"));
    EXPECT_EQ(put.status, PutStatus::Failed);
    EXPECT_NE(put.message.find(file.string()), std::string::npos) << put.message;
    EXPECT_NE(put.message.find("not a database"), std::string::npos) << put.message;
    std::string error;
    EXPECT_FALSE(store->History({}, error).has_value());
    EXPECT_NE(error.find("not a database"), std::string::npos);
    EXPECT_EQ(Bytes(file), garbage);
}

/// Runs check as the unprivileged user nobody when the tests run as root (root may write any
/// file), in a child process; returns its exit code.
template <typename Check>
int AsUnprivileged(Check check) {
    if (::geteuid() != 0) return check();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(SqliteStore, AReadOnlyFileRefusesAPutClearlyAndStillShowsItsHistory) {
    TempFolder folder;
    const fs::path file = folder.path / "results.sqlite";
    const RunResult kept = SampleResult(5, "2026-03-01T08:00:00.000Z");
    ASSERT_EQ(StoreAt(file.string())->Put(kept).status, PutStatus::Stored);
    const std::string before = Bytes(file);
    ::chmod(folder.path.c_str(), 0755);
    ::chmod(file.c_str(), 0444);

    const int code = AsUnprivileged([&file] {
        auto store = StoreAt(file.string());
        const PutResult put = store->Put(SampleResult(6, "2026-03-02T08:00:00.000Z"));
        if (put.status != PutStatus::Failed) return 1;
        if (put.message.find("readonly") == std::string::npos) return 2;
        std::string error;
        const auto runs = store->History({}, error);
        return runs && runs->size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(code, 0) << "1: stored, 2: no clear message, 3: history unreadable";
    EXPECT_EQ(Bytes(file), before);
}

TEST(SqliteStore, AFullDiskRefusesAPutClearlyAndLosesNothingStoredBefore) {
    TempFolder folder;
    const fs::path file = folder.path / "results.sqlite";
    const RunResult kept = SampleResult(7, "2026-03-01T08:00:00.000Z");
    ASSERT_EQ(StoreAt(file.string())->Put(kept).status, PutStatus::Stored);

    // The child may grow no file beyond a few pages: a disk that is full for this store.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const auto size = static_cast<rlim_t>(fs::file_size(file));
        const rlimit limit{size + 4096, size + 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(99);
        RunResult big = SampleResult(8, "2026-03-02T08:00:00.000Z");
        big.files = {{"big.pvk", std::vector<uint8_t>(2u << 20, 'x')}};
        const PutResult put = StoreAt(file.string())->Put(big);
        if (put.status != PutStatus::Failed) ::_exit(1);
        if (put.message.find(file.string()) == std::string::npos) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stored, 2: the message does not name the file";

    // The file still holds what it held, and takes the next result once there is room.
    auto store = StoreAt(file.string());
    std::string error;
    const auto runs = store->History({}, error);
    ASSERT_TRUE(runs.has_value()) << error;
    ASSERT_EQ(runs->size(), 1u);
    EXPECT_EQ(runs->front().runId, kept.runId);
    EXPECT_EQ(store->Put(SampleResult(9, "2026-03-03T08:00:00.000Z")).status, PutStatus::Stored);
}

TEST(OpenStore, TheDefaultFileIsMadeInTheDataFolderOnFirstUse) {
    TempFolder folder;
    const std::string xdg = (folder.path / "data").string();
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    std::string error;
    auto store = OpenStore("", error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(store->Put(SampleResult(9, "2026-03-01T08:00:00.000Z")).Kept());
    EXPECT_TRUE(fs::exists(xdg + "/veskacfg/results.sqlite"));

    // A relative XDG_DATA_HOME is not a data folder: the one in HOME is taken.
    ::setenv("XDG_DATA_HOME", "relative", 1);
    ::setenv("HOME", folder.path.c_str(), 1);
    EXPECT_EQ(DataFolder(), folder.path.string() + "/.local/share/veskacfg");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(OpenStore, UrlsOfUnknownKindAreRefusedWithoutShowingAPassword) {
    std::string error;
    EXPECT_EQ(OpenStore("mysql://user:secret@host/db", error), nullptr);
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_NE(error.find("postgresql://"), std::string::npos);
    EXPECT_EQ(OpenStore("sqlite:", error), nullptr);

    TempFolder folder;
    auto store = OpenStore("postgresql://user:secret@localhost/db?password=again", error,
                           (folder.path / "spool.sqlite").string());
    ASSERT_NE(store, nullptr) << error;
    EXPECT_EQ(store->Describe().find("secret"), std::string::npos) << store->Describe();
    EXPECT_EQ(store->Describe().find("again"), std::string::npos) << store->Describe();
}

TEST(SinceBound, TakesDatesAndTimesAndRefusesTheRest) {
    EXPECT_EQ(SinceBound("2026-02-10"), "2026-02-10");
    EXPECT_EQ(SinceBound("2026-02-10T08:30"), "2026-02-10T08:30");
    EXPECT_EQ(SinceBound("2026-02-10T08:30:00Z"), "2026-02-10T08:30:00");
    EXPECT_EQ(SinceBound("2026-02-10T08:30:00.5"), "2026-02-10T08:30:00.5");
    for (const char* bad :
         {"", "2026-2-10", "2026-13-01", "2026-02-00", "2026-02-10 08:30", "2026-02-10T24:00",
          "2026-02-10T08:30:00.", "yesterday", "2026-02-10T08:30:00.1234567890"}) {
        EXPECT_FALSE(SinceBound(bad).has_value()) << bad;
    }
}

/// A shared store that can be switched away, and that fails after a number of puts.
class SwitchableStore final : public ResultStore {
  public:
    explicit SwitchableStore(std::unique_ptr<SqlStore> inner) : inner_(std::move(inner)) {}
    PutResult Put(const RunResult& r) override {
        if (!available || putsLeft == 0) return {PutStatus::Failed, "server away"};
        if (putsLeft > 0) --putsLeft;
        return inner_->Put(r);
    }
    std::optional<std::vector<RunResult>> History(const HistoryQuery& q, std::string& e) override {
        if (!available) {
            e = "server away";
            return std::nullopt;
        }
        return inner_->History(q, e);
    }
    std::optional<RunResult> Load(const std::string& id, std::string& e) override {
        if (!available) {
            e = "server away";
            return std::nullopt;
        }
        return inner_->Load(id, e);
    }
    std::string Describe() const override { return "switchable"; }

    bool available = true;
    int putsLeft = -1;  ///< puts that succeed before it fails; -1: any number
  private:
    std::unique_ptr<SqlStore> inner_;
};

class Spool : public ::testing::Test {
  protected:
    void SetUp() override {
        auto switchable = std::make_unique<SwitchableStore>(StoreAt(Server()));
        shared_ = switchable.get();
        store_ = std::make_unique<SpooledStore>(std::move(switchable), StoreAt(SpoolFile()));
    }
    std::string Server() const { return (folder_.path / "server.sqlite").string(); }
    std::string SpoolFile() const { return (folder_.path / "spool.sqlite").string(); }
    size_t OnServer(const std::string& runId) {
        std::string error;
        auto runs = StoreAt(Server())->History({}, error);
        return static_cast<size_t>(std::count_if(
            runs->begin(), runs->end(), [&](const RunResult& r) { return r.runId == runId; }));
    }

    TempFolder folder_;
    SwitchableStore* shared_ = nullptr;
    std::unique_ptr<SpooledStore> store_;
};

TEST_F(Spool, ResultsWaitWhileTheServerIsAwayAndAreDeliveredOnce) {
    shared_->available = false;
    std::vector<RunResult> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(SampleResult(300 + i, "2026-03-01T08:0" + std::to_string(i) + ":00.000Z"));
        const PutResult put = store_->Put(runs.back());
        EXPECT_EQ(put.status, PutStatus::Spooled);
        EXPECT_EQ(put.message, "server away");
    }
    EXPECT_EQ(store_->Pending(), 3u);
    std::string error;
    EXPECT_FALSE(store_->History({}, error).has_value());
    EXPECT_NE(error.find("3 result(s) wait"), std::string::npos) << error;
    const auto waiting = store_->Load(runs[1].runId, error);  // a report still finds it
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(*waiting, runs[1]);

    shared_->available = true;
    const DeliveryReport report = store_->Deliver();
    EXPECT_EQ(report.delivered, 3u);
    EXPECT_EQ(report.waiting, 0u);
    EXPECT_EQ(store_->Pending(), 0u);
    for (const RunResult& r : runs) EXPECT_EQ(OnServer(r.runId), 1u);
    EXPECT_EQ(store_->Deliver().delivered, 0u);
}

TEST_F(Spool, ADeliveryThatBreaksOffKeepsTheRestForLater) {
    shared_->available = false;
    for (int i = 0; i < 3; ++i) {
        store_->Put(SampleResult(400 + i, "2026-03-01T08:0" + std::to_string(i) + ":00.000Z"));
    }
    shared_->available = true;
    shared_->putsLeft = 1;
    const DeliveryReport report = store_->Deliver();
    EXPECT_EQ(report.delivered, 1u);
    EXPECT_EQ(report.waiting, 2u);
    EXPECT_EQ(report.message, "server away");
    EXPECT_EQ(store_->Pending(), 2u);
}

TEST_F(Spool, AResultTheServerAlreadyHoldsIsNotStoredTwice) {
    // A delivery cut off between the server's commit and the spool's removal.
    const RunResult r = SampleResult(500, "2026-03-01T08:00:00.000Z");
    ASSERT_EQ(StoreAt(Server())->Put(r).status, PutStatus::Stored);
    ASSERT_EQ(StoreAt(SpoolFile())->Put(r).status, PutStatus::Stored);
    EXPECT_EQ(store_->Deliver().delivered, 1u);
    EXPECT_EQ(OnServer(r.runId), 1u);
    EXPECT_EQ(store_->Pending(), 0u);
}

TEST_F(Spool, TheNextStoredResultTakesTheWaitingOnesAlong) {
    shared_->available = false;
    const RunResult first = SampleResult(600, "2026-03-01T08:00:00.000Z");
    store_->Put(first);
    shared_->available = true;
    const RunResult second = SampleResult(600, "2026-03-01T09:00:00.000Z");
    EXPECT_EQ(store_->Put(second).status, PutStatus::Stored);
    EXPECT_EQ(store_->Pending(), 0u);
    EXPECT_EQ(OnServer(first.runId), 1u);
}

}  // namespace

}  // namespace veska::results::test
