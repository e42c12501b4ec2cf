// SPDX-License-Identifier: MIT
#include "app/cli/cli_options.h"

#include "app/cli/cli_option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using cli::OutputFormat;
using cli::ParseCommandLine;

TEST(CliArguments, UrlsGiveUserHostPortAndStartDirectory) {
    auto p = ParseCommandLine({"ftp://web%20master@ftp.example.org:2121/public%20html/site"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->user, "web master");
    EXPECT_EQ(p.options->host, "ftp.example.org:2121");
    EXPECT_EQ(p.options->dir, "public html/site");
    EXPECT_EQ(p.options->excludes, std::set<std::string>{"logs"});

    // IPv6 in brackets, or bare (then bracketed, as a URL writes it).
    p = ParseCommandLine({"ftp://me@[::1]:2799/pub"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->host, "[::1]:2799");
    EXPECT_EQ(p.options->dir, "pub");
    for (const auto& [typed, host] :
         {std::pair{"[0:0::1]:2799", "[0:0::1]:2799"}, std::pair{"::1", "[::1]"}, std::pair{"[::1]", "[::1]"}}) {
        p = ParseCommandLine({typed});
        ASSERT_TRUE(p.options) << typed << ": " << p.error;
        EXPECT_EQ(p.options->host, host);
    }

    p = ParseCommandLine({"ftp.example.org", "--user", "me", "--dir", "www", "--json", "--passive", "--timeout", "5"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->host, "ftp.example.org");
    EXPECT_EQ(p.options->user, "me");
    EXPECT_EQ(p.options->dir, "www");
    EXPECT_EQ(p.options->format, OutputFormat::Json);
    EXPECT_TRUE(p.options->passive);
    EXPECT_EQ(p.options->timeoutSeconds, 5);

    p = ParseCommandLine({"ftp://host/", "--no-default-excludes", "--exclude", "cache", "--du", "--max-depth", "2"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->excludes, std::set<std::string>{"cache"});
    EXPECT_EQ(p.options->dir, "");
    EXPECT_EQ(p.options->maxDepth, 2);
    EXPECT_EQ(p.options->tls, cli::TlsChoice::Auto);

    // A fingerprint as users copy it: lower case, no colons, no prefix.
    p = ParseCommandLine({"host", "--tls", "REQUIRE", "--tls-fingerprint", std::string(64, 'a')});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->tls, cli::TlsChoice::Require);
    EXPECT_EQ(p.options->tlsFingerprint.substr(0, 16), "SHA256:AA:AA:AA:");
    EXPECT_EQ(p.options->tlsFingerprint.size(), 7u + 32 * 3 - 1);

    // Implicit TLS, from an ftps:// URL or --tls, on 990 unless a port is
    // given: written out, so that the server is remembered apart from 21.
    const std::pair<std::vector<std::string>, const char*> implicit[] = {
        {{"ftps://me@ftp.example.org/www"}, "ftp.example.org:990"},
        {{"ftps://ftp.example.org:2990", "--tls", "implicit"}, "ftp.example.org:2990"},
        {{"ftp.example.org", "--tls", "Implicit"}, "ftp.example.org:990"},
    };
    for (const auto& [args, host] : implicit) {
        p = ParseCommandLine(args);
        ASSERT_TRUE(p.options) << p.error;
        EXPECT_EQ(p.options->tls, cli::TlsChoice::Implicit) << args[0];
        EXPECT_EQ(p.options->host, host);
    }

    // sftp:// reads as ftp:// does, with no TLS and no implicit port.
    p = ParseCommandLine({"sftp://me@example.org:2222/www/site"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_TRUE(p.options->sftp);
    EXPECT_EQ(p.options->host, "example.org:2222");
    EXPECT_EQ(p.options->user, "me");
    EXPECT_EQ(p.options->dir, "www/site");

    p = ParseCommandLine({"host", "--dial", "Office VPN", "--dial-timeout", "30"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->dial.entry, "Office VPN");
    EXPECT_EQ(p.options->dial.timeoutSeconds, 30);
    p = ParseCommandLine({"--list-dial-entries"});
    ASSERT_TRUE(p.options) << "the entries need no server: " << p.error;
    EXPECT_TRUE(p.options->dial.listEntries);
}

TEST(CliArguments, MistakesAreNamed) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "no server given"},
        {{"--frobnicate", "host"}, "unknown option --frobnicate"},
        {{"http://host/"}, "only ftp://, ftps:// and sftp:// URLs are understood: http://host/"},
        {{"ftps://host/", "--tls", "auto"}, "an ftps:// URL is implicit TLS: give --tls with an ftp:// URL or a host"},
        {{"ftp://host:99999"}, "bad port in ftp://host:99999"},
        {{"host:abc"}, "bad port in host:abc"},
        {{"ftp://:21/"}, "no server host in ftp://:21/"},
        {{"ftp://[example.org]/"}, "no IPv6 address in the brackets of ftp://[example.org]/"},
        {{"[::1"}, "no IPv6 address in the brackets of [::1"},
        {{"[::1]2121"}, "bad port in [::1]2121"},
        {{"[::1]:0"}, "bad port in [::1]:0"},
        {{"ftp://me:secret@host/"}, "give no password in the URL; see --password-file"},
        {{"ftp://host/%zz"}, "bad %-escape in the start directory of ftp://host/%zz"},
        {{"ftp://me@host", "--user", "you"}, "the user is given twice (URL and --user)"},
        {{"ftp://host/www", "--dir", "x"}, "the directory is given twice (URL and --dir)"},
        {{"host", "--timeout", "0"}, "--timeout needs a whole number of seconds, 1 or more"},
        {{"host", "--timeout"}, "--timeout needs a whole number of seconds, 1 or more"},
        {{"host", "--max-depth", "1"}, "--max-depth goes with --du or --prometheus"},
        {{"host", "--bytes", "--json"}, "choose one of --bytes, --json and --du"},
        {{"host", "other"}, "one server only: other"},
        {{"host", "--tls", "yes"}, "--tls needs auto, require, implicit or off"},
        {{"host", "--connections", "17"}, "--connections needs a whole number from 1 to 16"},
        {{"host", "--ssh-host-key", "SHA256:" + std::string(43, 'A')}, "--ssh-host-key goes with an sftp:// URL"},
        {{"sftp://host/", "--ssh-host-key", "SHA256:AB:CD"},
         "--ssh-host-key needs a key's fingerprint as ssh shows it (SHA256: and 43 characters)"},
        {{"sftp://host/", "--tls", "require"}, "an sftp:// walk takes no --tls, --tls-fingerprint, --active or --walk"},
        {{"host", "--walk", "design", "--connections", "2"}, "--connections goes with the fast walk"},
        {{"host", "--tls-fingerprint", "SHA256:AB:CD"},
         "--tls-fingerprint needs a SHA-256 fingerprint (SHA256:AB:CD:..., 32 bytes)"},
        {{"host", "--tls", "off", "--tls-fingerprint", std::string(64, '0')},
         "--tls-fingerprint goes with TLS, not with --tls off"},
        {{"host", "--dial"}, "--dial needs the name of a dial-up entry (see --list-dial-entries)"},
        {{"host", "--dial", "x", "--dial-timeout", "0"}, "--dial-timeout needs a whole number of seconds, 1 or more"},
        {{"host", "--dial-timeout", "120"}, "--dial-timeout goes with --dial"},
        {{"host", "-c", "1G"}, "-w, -c and --quota go with --check"},
        {{"host", "--check", "--quota", "0"}, "--quota needs a size above 0 (1G: K, M, G, T are powers of 1024)"},
        {{"host", "--prometheus"}, "--prometheus needs a file"},
    };
    for (const auto& [args, error] : cases) {
        auto p = ParseCommandLine(args);
        EXPECT_FALSE(p.options) << error;
        EXPECT_EQ(p.error, error);
    }
}

namespace {

// The words of each item heading in the manual page's OPTIONS section:
// the heading .BR \-w ", " \-\-warning " \fISIZE\fR" gives -w, --warning
// and SIZE.
std::vector<std::set<std::string>> ManualPageOptionHeadings(std::istream& page) {
    const std::pair<std::string, std::string> markup[] = {{"\\-", "-"},  {"\\fI", " "}, {"\\fB", " "},
                                                          {"\\fR", " "}, {"\"", " "},   {",", " "}};
    std::vector<std::set<std::string>> headings;
    std::string line;
    bool inOptions = false, heading = false;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (inOptions && heading) {
            for (const auto& [mark, plain] : markup) {
                for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), plain);
            }
            std::istringstream words(line);
            headings.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
        }
        heading = line == ".TP" || line == ".TQ";
    }
    return headings;
}

}  // namespace

TEST(CliArguments, EveryOptionHasAnItemInTheManualPage) {
    std::ifstream file(DIRWEIGH_CLI_MANUAL_PAGE);
    ASSERT_TRUE(file) << DIRWEIGH_CLI_MANUAL_PAGE;
    const auto headings = ManualPageOptionHeadings(file);
    for (const cli::OptionRow& row : cli::OptionTable()) {
        std::vector<std::string> words{row.longName};
        if (row.shortName) words.emplace_back(row.shortName);
        if (row.argument) words.emplace_back(row.argument);
        const bool documented = std::any_of(headings.begin(), headings.end(), [&](const auto& heading) {
            return std::all_of(words.begin(), words.end(), [&](const auto& word) { return heading.count(word) > 0; });
        });
        EXPECT_TRUE(documented) << row.longName << (row.argument ? std::string(" ") + row.argument : "")
                                << ": no item of OPTIONS in man/dirweigh-cli.1 names it";
    }
}
