// The updater through a copy of the real program (`nolvi --headless`) against
// a loopback HTTPS server with a throwaway certificate and signing keys.
#include "signing.hpp"
#include "support/headless_client.hpp"
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace nolvi::test;
namespace fs = std::filesystem;

namespace {

// What the tests publish as the new release: a program that reports a newer
// version, padded so that its download comes in many pieces.
const std::string new_program = "#!/bin/sh\necho 'Nolvi 9.0.0'\nexit 0\n#" + std::string(1 << 20, 'x') + "\n";

// State of the HTTPS test server: its folder, the served root, the certificate, the server process
// and its port, and the release key plus a second key for foreign signatures. One instance is made
// in SetUpTestSuite and deleted in TearDownTestSuite, and the tests reach it through the global
// pointer.
struct Server {
    std::string folder, root, cert;
    pid_t pid = -1;
    int port = 0;
    KeyPair key, other;
};
Server* server;

std::string url(const std::string& kind, const std::string& name) {
    return "https://127.0.0.1:" + std::to_string(server->port) + "/" + kind + "/" + name;
}

// Publishes a manifest under `name` for a package at `package_url`.
void publish(const std::string& name, const std::string& version, const std::string& package_url,
             const std::string& signature) {
    // Every manifest has only the linux-x86_64 entry with the same notes and date, which the check
    // test expects back in its offer.
    Json manifest{{"version", version},
                  {"notes", "Faster terminals"},
                  {"pub_date", "2026-12-01T10:00:00Z"},
                  {"platforms", {{"linux-x86_64", {{"url", package_url}, {"signature", signature}}}}}};
    write_file(server->root + "/" + name, manifest.dump());
}

class Update : public ::testing::Test {
protected:
    // Runs once before the suite. It makes the certificate and keys, starts the server and
    // publishes every manifest, so each test only has to launch the program.
    static void SetUpTestSuite() {
        server = new Server;
        server->folder = (fs::temp_directory_path() / "nolvi-update-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(server->folder.data()));
        server->root = server->folder + "/www";
        fs::create_directories(server->root);
        server->cert = server->folder + "/cert.pem";
        auto made = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", server->folder + "/key.pem", "-out", server->cert, "-days", "1", "-subj",
                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_EQ(made.status, 0) << made.output;
        server->key = make_key_pair(server->folder, "release");
        server->other = make_key_pair(server->folder, "other");

        const std::string port_file = server->folder + "/port";
        // The child replaces itself with python3 running the script named by NOLVI_TEST_SERVER,
        // with the certificate, key, root and port file as arguments. If exec fails, _exit(127)
        // ends the child without running the parent's destructors or teardown.
        server->pid = fork();
        if (server->pid == 0) {
            execlp("python3", "python3", std::getenv("NOLVI_TEST_SERVER"), server->cert.c_str(),
                   (server->folder + "/key.pem").c_str(), server->root.c_str(), port_file.c_str(), nullptr);
            _exit(127);
        }
        // The port file's appearance is taken as the server being ready. 200 polls at 50 ms give
        // it up to 10 seconds.
        for (int i = 0; i < 200 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(port_file)) << "the test server did not start";
        server->port = std::stoi(read_file(port_file));

        const std::string package = server->root + "/nolvi-9.0.0";
        write_file(package, new_program);
        // One prehashed signature of the real package is reused by the manifests that differ in
        // other ways, so each of those fails only on the one thing it changes.
        const std::string good = sign(server->key, package);
        // The package plus one byte, so a signature of the package cannot match it.
        write_file(server->root + "/altered", new_program + "#");
        publish("good.json", "9.0.0", url("files", "nolvi-9.0.0"), good);
        publish("legacy.json", "9.0.0", url("files", "nolvi-9.0.0"), sign(server->key, package, true));
        // Offers 0.0.1, so the program sees no newer release.
        publish("old.json", "0.0.1", url("files", "nolvi-9.0.0"), good);
        publish("bad-signature.json", "9.0.0", url("files", "altered"), good);
        publish("other-key.json", "9.0.0", url("files", "nolvi-9.0.0"), sign(server->other, package));
        publish("truncated.json", "9.0.0", url("truncated", "nolvi-9.0.0"), good);
        publish("oversend.json", "9.0.0", url("oversend", "nolvi-9.0.0"), good);
        publish("plain-http.json", "9.0.0", url("redirect-http", "nolvi-9.0.0"), good);
        publish("missing.json", "9.0.0", url("files", "nowhere"), good);
        publish("not-a-version.json", "next", url("files", "nolvi-9.0.0"), good);
        // The first file is not JSON at all. huge.json is over 100 KiB of leading spaces before a
        // valid empty object, so only the size limit can reject it.
        write_file(server->root + "/not-json.json", "<html>update</html>");
        write_file(server->root + "/huge.json", std::string(100 * 1024, ' ') + "{}");
    }

    static void TearDownTestSuite() {
        // SIGTERM followed by waitpid reaps the server, so it does not outlive the test binary.
        if (server->pid > 0) {
            kill(server->pid, SIGTERM);
            waitpid(server->pid, nullptr, 0);
        }
        fs::remove_all(server->folder);
        delete server;
    }

    // A fresh copy of the program in a folder of its own, as a per-user install.
    std::string install_copy() {
        // The copy lives inside the test's TempHome, so it is removed together with the home.
        const std::string folder = home_.path() + "/bin";
        fs::create_directories(folder);
        const std::string exe = folder + "/nolvi";
        // overwrite_existing lets each round of the install test start again from the unchanged
        // program.
        fs::copy_file(std::getenv("NOLVI_BIN"), exe, fs::copy_options::overwrite_existing);
        return exe;
    }

    // The endpoint and public key reach the program through its environment. Without
    // NOLVI_UPDATE_EXTRA_CA, nothing vouches for the self-signed certificate.
    std::vector<std::string> env_for(const std::string& manifest_url, bool trust_server = true) {
        std::vector<std::string> env{"NOLVI_UPDATE_ENDPOINT=" + manifest_url,
                                     "NOLVI_UPDATE_PUBKEY=" + server->key.setting()};
        if (trust_server) env.push_back("NOLVI_UPDATE_EXTRA_CA=" + server->cert);
        return env;
    }

    // A fresh home for each test, in place before any program starts, so every child inherits HOME
    // and the XDG folders.
    TempHome home_;
};

// Unsorted, which is enough where the expected list has a single name.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST_F(Update, CheckOffersANewerReleaseOnly) {
    const std::string exe = install_copy();
    struct Case {
        std::string manifest_url;
        Json value;
    };
    const Json offer{{"version", "9.0.0"}, {"notes", "Faster terminals"}, {"date", "2026-12-01T10:00:00Z"}};
    // A redirect must lead to the same offer, while a release older than the program answers null.
    const Case cases[] = {
        {url("files", "good.json"), offer},
        {url("redirect", "good.json"), offer},
        {url("files", "old.json"), nullptr},
    };
    // Each case starts a new program, so no state carries over from one check to the next.
    for (const auto& c : cases) {
        HeadlessClient nolvi(env_for(c.manifest_url), exe);
        auto answer = nolvi.call("update_check");
        EXPECT_TRUE(answer.ok) << c.manifest_url << ": " << answer.error;
        EXPECT_EQ(answer.value, c.value) << c.manifest_url;
    }
}

TEST_F(Update, CheckFailsWithAReason) {
    const std::string exe = install_copy();
    struct Case {
        std::string manifest_url;
        bool trust_server;
        std::string error;  // the start of it
    };
    // Only the start of each message is compared where the rest comes from the TLS or HTTP layer.
    // An http address, a redirect to http and an untrusted certificate all fail while reading the
    // manifest.
    const Case cases[] = {
        {url("files", "not-json.json"), true, "the update manifest is not a JSON object"},
        {url("files", "huge.json"), true, "failed to read the update manifest: the file is larger than 65536 bytes"},
        {url("files", "not-a-version.json"), true, "the update manifest version \"next\" is not a version"},
        {url("files", "absent.json"), true, "failed to read the update manifest: the server answered HTTP 404"},
        {url("redirect-http", "good.json"), true, "failed to read the update manifest: "},
        {"http://127.0.0.1:" + std::to_string(server->port) + "/files/good.json", true,
         "failed to read the update manifest: "},
        // Without the test's authority the certificate is not trusted.
        {url("files", "good.json"), false, "failed to read the update manifest: "},
    };
    for (const auto& c : cases) {
        HeadlessClient nolvi(env_for(c.manifest_url, c.trust_server), exe);
        auto answer = nolvi.call("update_check");
        EXPECT_FALSE(answer.ok) << c.manifest_url;
        EXPECT_TRUE(answer.error.starts_with(c.error)) << c.manifest_url << ": " << answer.error;
    }
}

TEST_F(Update, InstallFailuresLeaveTheProgramUntouched) {
    const std::string exe = install_copy();
    const std::string original = read_file(exe);
    struct Case {
        std::string manifest;
        std::string error;  // the start of it
    };
    // The cases fail at different stages: the signature check, the download, manifest parsing and
    // the version comparison.
    const Case cases[] = {
        {"bad-signature.json", "the update was not installed: the update's signature does not match its content"},
        {"other-key.json", "the update was not installed: the update is signed by another key"},
        {"truncated.json", "failed to download the update: "},
        {"oversend.json", "the update was not installed: "},
        {"plain-http.json", "failed to download the update: "},
        {"missing.json", "failed to download the update: the server answered HTTP 404"},
        {"not-json.json", "the update manifest is not a JSON object"},
        {"old.json", "no newer version is available"},
    };
    for (const auto& c : cases) {
        HeadlessClient nolvi(env_for(url("files", c.manifest)), exe);
        // A longer timeout than the default, since the package download is over a megabyte.
        auto answer = nolvi.call("update_install", Json::object(), std::chrono::seconds(60));
        EXPECT_FALSE(answer.ok) << c.manifest;
        EXPECT_TRUE(answer.error.starts_with(c.error)) << c.manifest << ": " << answer.error;
        // The comparison uses == inside EXPECT_TRUE, so a failure does not print megabytes of
        // program text.
        EXPECT_TRUE(read_file(exe) == original) << c.manifest << ": the program was changed";
        // A failed install may leave no temporary file beside the program.
        EXPECT_EQ(names_in(home_.path() + "/bin"), std::vector<std::string>{"nolvi"}) << c.manifest;
        // No progress event may report Finished for a failed install.
        for (const auto& e : nolvi.events())
            EXPECT_NE(e["payload"].value("event", ""), "Finished") << c.manifest << ": " << e.dump();
    }
}

TEST_F(Update, InstallReplacesTheProgramAndReportsProgress) {
    // Both signature forms must install, and each round takes a fresh copy of the old program.
    for (const char* manifest : {"good.json", "legacy.json"}) {
        const std::string exe = install_copy();
        HeadlessClient nolvi(env_for(url("files", manifest)), exe);
        auto answer = nolvi.call("update_install", Json::object(), std::chrono::seconds(60));
        ASSERT_TRUE(answer.ok) << manifest << ": " << answer.error;
        EXPECT_EQ(answer.value, nullptr);

        // Started with the length, pieces that add up to it, then Finished.
        ASSERT_TRUE(nolvi.wait_events([](const auto& events) {
            return !events.empty() && events.back()["payload"].value("event", "") == "Finished";
        })) << manifest;
        auto events = nolvi.events();
        // At least Started, one Progress and Finished.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front()["event"], "update:progress");
        EXPECT_EQ(events.front()["payload"], (Json{{"event", "Started"}, {"contentLength", new_program.size()}}));
        std::uint64_t downloaded = 0;
        // Every event between the first and the last must be Progress, and their chunk lengths
        // must add up to the package size: 10 + 19 + 7 + 1 + 1048576 + 1 = 1048614 bytes.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i]["payload"]["event"], "Progress");
            downloaded += events[i]["payload"]["chunkLength"].get<std::uint64_t>();
        }
        EXPECT_EQ(downloaded, new_program.size());
        EXPECT_EQ(events.back()["payload"], (Json{{"event", "Finished"}}));

        EXPECT_TRUE(read_file(exe) == new_program) << manifest;
        struct stat info {};
        ASSERT_EQ(stat(exe.c_str(), &info), 0);
        // The user execute bit must be set, since the file is run below.
        EXPECT_TRUE(info.st_mode & S_IXUSR) << "the new program is executable";
        EXPECT_EQ(names_in(home_.path() + "/bin"), std::vector<std::string>{"nolvi"});
        // finish closes the program's input and must see a zero exit status before the replaced
        // file is run.
        EXPECT_EQ(nolvi.finish(), 0);
        // Running the file shows that the bytes on disk are the new release, which prints its own
        // version.
        auto version = run({exe, "--version"});
        EXPECT_EQ(version.output, "Nolvi 9.0.0\n") << manifest;
    }
}
