#include "publishing/FtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tests/publishing/FtpTestServer.h"
#include "tests/publishing/FtpTestSupport.h"
#include "tests/support/TestSupport.h"
#include "utilities/FtpSiteAddress.h"

namespace kelvara {
namespace {

using test::FtpTestServer;
using test::FtpTestServerOptions;
using test::FtpTestUser;
using test::kFtpUser;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(FtpClientTest, SplitsARemotePathIntoItsFolders) {
    struct PathCase {
        const char* path;
        StringList parts;
    };
    const PathCase paths[] = {
        {"", {}},
        {"/dir//sub/", {"dir", "sub"}},
        {"\\dir\\sub\\", {"dir", "sub"}},
        {"\\mixed/parts", {"\\mixed", "parts"}},
        {"single", {"single"}},
    };
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.path);
        StringList parts = {"kept"};
        FtpClient::SplitRemotePath(c.path, parts);
        StringList expected = {"kept"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected);
    }
}

class FtpClientServerTest : public ::testing::Test {
protected:
    void StartServer(FtpTestServerOptions options = {{kFtpUser}}) {
        server_ = std::make_unique<FtpTestServer>(root_.Path(), options);
    }
    FtpResult Connect(FtpClient& client, const std::string& folder = "", const FtpTestUser& user = kFtpUser) {
        return client.Connect(server_->Site(folder), user.name, user.password, 21);
    }
    std::string Remote(const std::string& path) const { return root_ / path; }

    TempDir root_;
    TempDir local_;
    std::unique_ptr<FtpTestServer> server_;
};

TEST_F(FtpClientServerTest, ConnectEntersOrCreatesTheFolderOfTheAddress) {
    std::filesystem::create_directory(Remote("existing"));
    StartServer();
    struct Case {
        const char* folder;
        const char* current;
    };
    const Case cases[] = {
        {"", "/"},
        {"/existing", "/existing"},
        {"\\dir\\sub", "/dir/sub"},
        {"/made/twice/", "/made/twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        FtpClient client;
        ASSERT_EQ(Connect(client, c.folder), kFtpSuccess) << client.LastReply();
        std::string current;
        EXPECT_EQ(client.GetCurrentDirectory(current), kFtpSuccess);
        EXPECT_EQ(current, c.current);
        EXPECT_TRUE(std::filesystem::is_directory(Remote(std::string(c.current).substr(1)))) << c.current;
    }
    EXPECT_TRUE(std::filesystem::is_directory(Remote("dir/sub")));
    EXPECT_FALSE(std::filesystem::exists(Remote("\\dir\\sub")));
}

TEST_F(FtpClientServerTest, ConnectTakesTheAddressFormWithItsCredentialsAndPort) {
    StartServer();
    const std::string port = std::to_string(server_->Port());
    struct Case {
        std::string address;
        FtpTestUser fields;  // what the User ID and Password fields hold
        const char* current;
    };
    const Case cases[] = {
        {"ftp://kelvara@127.0.0.1:" + port + "/www", {"", kFtpUser.password}, "/www"},
        // The password of the address, escaped as an address must write "@:/#%".
        {"ftp://kelvara:p%40ss%3Aw%2Frd%231%25@127.0.0.1:" + port, {"", ""}, "/"},
        {"FTP://127.0.0.1:" + port + "/my%20site/sub", kFtpUser, "/my site/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        FtpClient client;
        ASSERT_EQ(client.Connect(c.address, c.fields.name, c.fields.password, 21), kFtpSuccess) << client.LastReply();
        std::string current;
        client.GetCurrentDirectory(current);
        EXPECT_EQ(current, c.current);
    }
    EXPECT_TRUE(std::filesystem::is_directory(Remote("my site/sub")));

    // Refused before anything is sent: the server sees only the three logins above.
    FtpClient client;
    EXPECT_EQ(client.Connect("sftp://127.0.0.1:" + port, kFtpUser.name, kFtpUser.password, 21), ftp_error::kInvalidUrl);
    EXPECT_EQ(client.LastReply(), "Uploads go by plain FTP only, so the FTP site cannot begin with \"sftp://\".");
    EXPECT_EQ(client.Connect("ftp://anna@127.0.0.1:" + port, kFtpUser.name, kFtpUser.password, 21), ftp_error::kInvalidUrl);
    EXPECT_EQ(client.Connect("ftp://kelvara@127.0.0.1:" + port + "/%0D%0ADELE%20x", "", kFtpUser.password, 21), E_FAIL);
    const std::vector<std::string> events = server_->Stop();
    EXPECT_EQ(std::count(events.begin(), events.end(), "login " + kFtpUser.name), 3);
}

TEST_F(FtpClientServerTest, ConnectsToAnIpv6Address) {
    FtpTestServerOptions options{{kFtpUser}};
    options.ipv6 = true;
    StartServer(options);
    FtpClient client;
    ASSERT_EQ(Connect(client, "/v6"), kFtpSuccess) << client.LastReply();
    WriteFile(local_ / "a.jpg", "over IPv6");
    EXPECT_EQ(client.PutFile(local_ / "a.jpg", "a.jpg"), kFtpSuccess) << client.LastReply();
    EXPECT_EQ(ReadFile(Remote("v6/a.jpg")), "over IPv6");
}

// A server that cuts the control connection in the middle of a file. curl reports the
// transfer as broken off (a send failure while bytes still go out, a failed read of the reply
// once they are out). The next command logs in again: where the server still answers, that
// removes the incomplete copy and the next file goes; where it is gone, the copy stays and
// the next file cannot connect. A copy the server kept whole (every byte arrived before the
// cut, only its reply was lost) is read back and the file is sent; where it cannot be read
// back, it stays and is not called incomplete.
TEST_F(FtpClientServerTest, AConnectionCutDuringAFileFailsItAndTheNextCommandLogsInAgain) {
    struct Case {
        const char* name;
        FtpTestServerOptions::Cut cut;
        int fileBytes;
        int cutAfterBytes;
        FtpResult put;
        FtpPartialCopy partial;
        bool copyStays;
        FtpResult next;
    };
    using enum FtpTestServerOptions::Cut;
    const Case cases[] = {
        {"dropped while sending", DropSession, 16 << 20, 200000, ftp_error::kConnectionAborted, FtpPartialCopy::Removed,
         false, kFtpSuccess},
        {"dropped with every byte kept", DropSession, 250000, 250000, kFtpSuccess, FtpPartialCopy::None, true,
         kFtpSuccess},
        {"server gone", EndServer, 16 << 20, 200000, ftp_error::kConnectionAborted, FtpPartialCopy::Left, true,
         ftp_error::kCannotConnect},
        {"server gone with every byte kept", EndServer, 250000, 250000, ftp_error::kConnectionAborted,
         FtpPartialCopy::Unchecked, true, ftp_error::kCannotConnect},
    };
    WriteFile(local_ / "next.jpg", "next");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServerOptions options = test::CuttingServer(c.cut);
        options.cutAfterBytes = c.cutAfterBytes;
        StartServer(options);
        WriteFile(local_ / "big.jpg", std::string(c.fileBytes, 'x'));
        FtpClient client;
        ASSERT_EQ(Connect(client), kFtpSuccess);

        EXPECT_EQ(client.PutFile(local_ / "big.jpg", "big.jpg"), c.put) << client.LastReply();
        EXPECT_EQ(client.PartialCopy(), c.partial);
        EXPECT_EQ(std::filesystem::exists(Remote("big.jpg")), c.copyStays);
        if (c.put == kFtpSuccess) {
            EXPECT_EQ(ReadFile(Remote("big.jpg")), ReadFile(local_ / "big.jpg"));
        }
        EXPECT_EQ(client.PutFile(local_ / "next.jpg", "next.jpg"), c.next) << client.LastReply();
        EXPECT_EQ(std::filesystem::exists(Remote("next.jpg")), c.next == kFtpSuccess);
        server_->Stop();
        std::filesystem::remove(Remote("big.jpg"));
        std::filesystem::remove(Remote("next.jpg"));
    }
}

TEST_F(FtpClientServerTest, ConnectFailuresAreReportedWithTheServersReply) {
    const FtpTestUser noMkdir{"visitor", "secret", "elrw"};
    std::filesystem::create_directory(Remote("open"));
    StartServer({{kFtpUser, noMkdir}});
    struct Case {
        const char* name;
        std::string address;
        FtpTestUser user;
        FtpResult expected;
        const char* reply;  // start of LastReply
    };
    const std::string port = std::to_string(test::RefusedPort());
    const Case cases[] = {
        {"wrong password", server_->Site(), {kFtpUser.name, "wrong"}, ftp_error::kLoginFailure, "530"},
        {"refused port", "127.0.0.1:" + port, kFtpUser, ftp_error::kCannotConnect, "The server could not be reached."},
        {"no mkdir right", server_->Site("/open/new"), noMkdir, E_ACCESSDENIED, "550"},
        {"line break in password", server_->Site(), {kFtpUser.name, "x\r\nDELE y"}, ftp_error::kInvalidUrl,
         kFtpLoginControlCharacterMessage},
        {"line break in user", server_->Site(), {"a\nb", "x"}, ftp_error::kInvalidUrl, kFtpLoginControlCharacterMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient client;
        EXPECT_EQ(client.Connect(c.address, c.user.name, c.user.password, 21), c.expected);
        EXPECT_EQ(client.LastReply().rfind(c.reply, 0), 0u) << client.LastReply();
        EXPECT_EQ(client.LastReply().find(c.user.password), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(Remote("open/new")));
}

TEST_F(FtpClientServerTest, StoresAwkwardNamesByteForByteOverOneLogin) {
    StartServer();
    const StringList names = {"a b.jpg", "hash#1.jpg", "100%25.jpg", "\xc3\xbcn\xc3\xaf \xe2\x98\x83.jpg",
                              "a,b.jpg", "semi;type=a.jpg", "what?.png", "back\\slash.gif"};
    FtpClient client;
    ASSERT_EQ(Connect(client, "/www"), kFtpSuccess) << client.LastReply();
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        WriteFile(local_ / name, name + bytes);
        EXPECT_EQ(client.PutFile(local_ / name, name), kFtpSuccess) << client.LastReply();
        EXPECT_EQ(ReadFile(Remote("www/" + name)), name + bytes);
    }
    // Overwrites, and takes an absolute name past the current folder.
    WriteFile(local_ / "short", "new");
    EXPECT_EQ(client.PutFile(local_ / "short", "/a b.jpg"), kFtpSuccess);
    EXPECT_EQ(client.PutFile(local_ / "short", "a b.jpg"), kFtpSuccess);
    EXPECT_EQ(ReadFile(Remote("a b.jpg")), "new");
    EXPECT_EQ(ReadFile(Remote("www/a b.jpg")), "new");
    EXPECT_EQ(client.DataMode(), FtpDataMode::Passive);
    client.Close();

    const std::vector<std::string> events = server_->Stop();
    EXPECT_EQ(std::count(events.begin(), events.end(), "login " + kFtpUser.name), 1);
}


TEST_F(FtpClientServerTest, FallsBackToActiveModeWhenTheServerOffersNoPassiveConnection) {
    StartServer({{kFtpUser}, /*noPassive=*/true});
    FtpClient client;
    ASSERT_EQ(Connect(client), kFtpSuccess) << client.LastReply();
    WriteFile(local_ / "one.jpg", "first");
    WriteFile(local_ / "two.jpg", "second");
    EXPECT_EQ(client.PutFile(local_ / "one.jpg", "one.jpg"), kFtpSuccess) << client.LastReply();
    EXPECT_EQ(client.DataMode(), FtpDataMode::Active);
    EXPECT_EQ(client.PutFile(local_ / "two.jpg", "two.jpg"), kFtpSuccess) << client.LastReply();
    EXPECT_EQ(ReadFile(Remote("one.jpg")), "first");
    EXPECT_EQ(ReadFile(Remote("two.jpg")), "second");
}

TEST_F(FtpClientServerTest, FolderCommandsUseTheClientsCurrentFolder) {
    StartServer();
    FtpClient client;
    ASSERT_EQ(Connect(client), kFtpSuccess);
    EXPECT_EQ(client.CreateDirectory("a"), kFtpSuccess);
    EXPECT_EQ(client.SetCurrentDirectory("a"), kFtpSuccess);
    EXPECT_EQ(client.CreateDirectory("b c"), kFtpSuccess);
    EXPECT_TRUE(std::filesystem::is_directory(Remote("a/b c")));
    EXPECT_NE(client.SetCurrentDirectory("missing"), kFtpSuccess);
    EXPECT_EQ(client.LastReply().rfind("550", 0), 0u) << client.LastReply();
    WriteFile(local_ / "f", "x");
    EXPECT_EQ(client.PutFile(local_ / "f", "f"), kFtpSuccess);
    EXPECT_EQ(client.DeleteFile("f"), kFtpSuccess);
    EXPECT_FALSE(std::filesystem::exists(Remote("a/f")));
    EXPECT_EQ(client.RemoveDirectory("b c"), kFtpSuccess);
    EXPECT_EQ(client.SetCurrentDirectory(".."), kFtpSuccess);
    std::string current;
    client.GetCurrentDirectory(current);
    EXPECT_EQ(current, "/");
    EXPECT_EQ(client.RemoveDirectory("a"), kFtpSuccess);
    EXPECT_FALSE(std::filesystem::exists(Remote("a")));
}

TEST_F(FtpClientServerTest, RefusesNamesThatWouldSendASecondCommand) {
    StartServer();
    FtpClient client;
    WriteFile(local_ / "f", "x");
    EXPECT_EQ(client.PutFile(local_ / "f", "f"), E_FAIL);  // not connected
    EXPECT_EQ(client.CreateDirectory("a"), E_FAIL);
    ASSERT_EQ(Connect(client), kFtpSuccess);
    const std::string nul("n\0MKD b", 7);
    EXPECT_EQ(client.CreateDirectory("a\r\nMKD b"), E_FAIL);
    EXPECT_EQ(client.CreateDirectory("a\nMKD b"), E_FAIL);
    EXPECT_EQ(client.CreateDirectory(nul), E_FAIL);
    EXPECT_EQ(client.SetCurrentDirectory("a\rMKD b"), E_FAIL);
    EXPECT_EQ(client.DeleteFile("x\r\nRMD y"), E_FAIL);
    EXPECT_EQ(client.PutFile(local_ / "f", "g\r\nMKD b"), E_FAIL);
    EXPECT_EQ(client.PutFile(local_ / "f", ""), E_FAIL);
    EXPECT_EQ(client.CreateDirectory(""), E_FAIL);
    // Any other control character is refused the same way, as that name's failure: the
    // connection stays up for the next file, and a local folder holding one is no matter.
    EXPECT_EQ(client.PutFile(local_ / "f", "tab\tname.jpg"), E_FAIL);
    EXPECT_EQ(client.LastReply(), kUnsendableFtpNameReason);
    EXPECT_EQ(client.CreateDirectory("esc\x1b"), E_FAIL);
    EXPECT_EQ(client.PutFile(local_ / "f", "next\xc2\x85line.jpg"), E_FAIL);
    EXPECT_TRUE(test::ReadTree(root_.Path()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(root_.Path()));
    std::filesystem::create_directories(local_ / "in\tfolder");
    WriteFile(local_ / "in\tfolder/f", "y");
    EXPECT_EQ(client.PutFile(local_ / "in\tfolder/f", "plain.jpg"), kFtpSuccess) << client.LastReply();
    EXPECT_EQ(ReadFile(Remote("plain.jpg")), "y");
    EXPECT_TRUE(IsSendableFtpName("caf\xc3\xa9 \xc2\xa0photo #1.jpg"));  // U+00E9 and U+00A0 are no controls
}

TEST_F(FtpClientServerTest, ARefusedStoreLeavesTheServersCopyAlone) {
    const FtpTestUser reader{"reader", "secret", "elr"};
    WriteFile(Remote("photo.jpg"), "the server's copy");
    StartServer({{reader}});
    FtpClient client;
    ASSERT_EQ(Connect(client, "", reader), kFtpSuccess);
    WriteFile(local_ / "photo.jpg", "ours");
    EXPECT_EQ(client.PutFile(local_ / "photo.jpg", "photo.jpg"), ftp_error::kExtendedError);
    EXPECT_EQ(client.LastReply().rfind("550", 0), 0u) << client.LastReply();
    EXPECT_EQ(client.PartialCopy(), FtpPartialCopy::None);
    EXPECT_EQ(ReadFile(Remote("photo.jpg")), "the server's copy");
    EXPECT_EQ(client.PutFile(local_ / "missing.jpg", "missing.jpg"), ftp_error::kFileNotFound);
}

TEST_F(FtpClientServerTest, GetFileFetchesBytesAndNeverOverwritesALocalFile) {
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
    std::filesystem::create_directories(Remote("site"));
    WriteFile(Remote("site/photo one.jpg"), bytes);
    StartServer();
    FtpClient client;
    EXPECT_EQ(client.GetFile("photo one.jpg", local_ / "x"), E_FAIL);  // not connected
    ASSERT_EQ(Connect(client, "/site"), kFtpSuccess);
    EXPECT_EQ(client.GetFile("photo one.jpg", local_ / "copy.jpg"), kFtpSuccess);
    EXPECT_EQ(ReadFile(local_ / "copy.jpg"), bytes);
    EXPECT_EQ(client.GetFile("/site/photo one.jpg", local_ / "absolute.jpg"), kFtpSuccess);
    EXPECT_EQ(ReadFile(local_ / "absolute.jpg"), bytes);

    WriteFile(local_ / "mine.jpg", "mine");
    EXPECT_EQ(client.GetFile("photo one.jpg", local_ / "mine.jpg"), ftp_error::kFileExists);
    EXPECT_EQ(ReadFile(local_ / "mine.jpg"), "mine");
    EXPECT_EQ(client.GetFile("missing.jpg", local_ / "missing.jpg"), ftp_error::kExtendedError);
    EXPECT_EQ(client.LastReply().rfind("550", 0), 0u) << client.LastReply();
    EXPECT_FALSE(test::FileExists(local_ / "missing.jpg"));
    EXPECT_EQ(client.GetFile("x\r\nDELE photo one.jpg", local_ / "y"), E_FAIL);
    EXPECT_FALSE(test::FileExists(local_ / "y"));
    EXPECT_TRUE(test::FileExists(Remote("site/photo one.jpg")));
}

TEST_F(FtpClientServerTest, ListNamesTheFilesAndFoldersOfTheCurrentFolder) {
    std::filesystem::create_directories(Remote("site/thumbs"));
    WriteFile(Remote("site/index.htm"), "<html>");
    WriteFile(Remote("site/a b.jpg"), "1");
    WriteFile(Remote("site/thumbs/t.jpg"), "2");
    std::filesystem::create_directories(Remote("site/images two"));
    WriteFile(Remote("other.txt"), "3");
    StartServer();
    FtpClient client;
    StringList files, folders;
    EXPECT_EQ(client.List(files, folders), E_FAIL);
    ASSERT_EQ(Connect(client, "/site"), kFtpSuccess);
    ASSERT_EQ(client.List(files, folders), kFtpSuccess) << client.LastReply();
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(files, (StringList{"a b.jpg", "index.htm"}));
    EXPECT_EQ(folders, (StringList{"images two", "thumbs"}));

    ASSERT_EQ(client.SetCurrentDirectory("thumbs"), kFtpSuccess);
    files.clear();
    folders.clear();
    ASSERT_EQ(client.List(files, folders), kFtpSuccess);
    EXPECT_EQ(files, StringList{"t.jpg"});
    EXPECT_TRUE(folders.empty());

    // A server without MLSD: the Unix-style LIST gives the same names.
    server_.reset();
    StartServer({{kFtpUser}, false, 0, /*noMachineListing=*/true});
    FtpClient plain;
    ASSERT_EQ(Connect(plain, "/site"), kFtpSuccess);
    files.clear();
    folders.clear();
    ASSERT_EQ(plain.List(files, folders), kFtpSuccess) << plain.LastReply();
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(files, (StringList{"a b.jpg", "index.htm"}));
    EXPECT_EQ(folders, (StringList{"images two", "thumbs"}));
}

TEST_F(FtpClientServerTest, DeleteFilesGoesOnPastANameThatFails) {
    WriteFile(Remote("a.jpg"), "1");
    WriteFile(Remote("b.jpg"), "2");
    WriteFile(Remote("keep.jpg"), "3");
    StartServer();
    FtpClient client;
    ASSERT_EQ(Connect(client), kFtpSuccess);
    EXPECT_EQ(client.DeleteFiles({"a.jpg", "missing.jpg", "b.jpg"}), kFtpSuccess);
    EXPECT_FALSE(test::FileExists(Remote("a.jpg")));
    EXPECT_FALSE(test::FileExists(Remote("b.jpg")));
    EXPECT_TRUE(test::FileExists(Remote("keep.jpg")));
}

}  // namespace
}  // namespace kelvara
