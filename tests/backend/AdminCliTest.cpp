// backend.exe admin: every command documents itself, and what the administrator does reaches
// the client through the API.
#include "BackendFixture.h"

using backend::Json;

class AdminCli : public BackendFixture {};

TEST_F(AdminCli, EveryCommandHasHelp) {
    const auto overview = admin({"--help"});
    ASSERT_EQ(overview.exitCode, 0);
    int commands = 0;
    // Each command line is expected to be indented by two spaces, and the next double space ends
    // the command and starts its description. Words that start with '<' are placeholders and are
    // dropped, so a line such as "  accounts limit <name>  Sets it" would give the words accounts
    // and limit.
    for (const auto& line : overview.out.split('\n')) {
        if (!line.startsWith("  "))
            continue;
        QStringList words;
        for (const auto& word : line.mid(2).split("  ").first().split(' ', Qt::SkipEmptyParts))
            if (!word.startsWith('<'))
                words << word;
        const auto help = admin(words + QStringList{"--help"});
        EXPECT_EQ(help.exitCode, 0) << words.join(' ').toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: backend.exe admin " + words.join(' ')))
            << help.out.toStdString();
        ++commands;
    }
    // The lower bound keeps the test from passing on nothing: if the indentation of the overview
    // changed, the loop would skip its lines and check no command.
    EXPECT_GE(commands, 20);
}

TEST_F(AdminCli, MistakesAreUsageErrors) {
    // The rows cover an unknown command, a missing option, a value just out of range (101), two
    // options that exclude each other, words where a switch or a number belongs, and a URL that is
    // not a web address.
    const QStringList mistakes[] = {
        {"frobnicate"},
        {"accounts", "add", "X", "--email", "x@example.com"},
        {"accounts", "add", "X", "--email", "x@example.com", "--plan", "Pro", "--limit", "101"},
        {"accounts", "limit", "Atlas"},
        {"accounts", "limit", "Atlas", "--percent", "5", "--unknown"},
        {"settings", "set", "--registration", "maybe"},
        {"settings", "set", "--opacity", "high"},
        {"assign", "Atlas"},
        {"version", "publish", "2.0", "--installer-url", "file:///etc/passwd"},
        {"clients", "list", "--bogus"},
    };
    for (const auto& arguments : mistakes) {
        const auto run = admin(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    // This command is well formed but names a client that does not exist, so it ends with 1
    // instead of the 2 of a usage error.
    const auto unknown = admin({"clients", "deactivate", "ghost"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains("ghost"));
}

TEST_F(AdminCli, AccountLifecycleReachesTheClient) {
    const auto profile = registerClient("ann");
    // Fetches the list anew on every call, because the admin commands change it from another
    // process while the server keeps running.
    const auto accounts = [&] {
        return server()
            .get("/api/client/accounts?personId=" + std::to_string(profile["id"].get<long long>()))
            .json;
    };
    adminOk({"accounts", "add", "Work", "--email", "work@example.com", "--plan", "Team", "--limit", "60"});
    adminOk({"assign", "Work", "ann", "--active"});
    auto list = accounts();
    // Registration already gave four demo accounts, so the new one is the fifth, at index 4.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4]["name"], "Work");
    EXPECT_EQ(list[4]["limitText"], "60% left");
    EXPECT_EQ(list[4]["active"], true);
    // Assigning with --active takes the flag away from the first account, which held it since
    // registration.
    EXPECT_EQ(list[0]["active"], false);
    EXPECT_TRUE(adminOk({"accounts", "list", "--client", "ann"}).contains("Work"));

    adminOk({"accounts", "edit", "Work", "--rename", "Office", "--plan", "Enterprise"});
    adminOk({"accounts", "limit", "Office", "--percent", "13"});
    list = accounts();
    EXPECT_EQ(list[4]["name"], "Office");
    EXPECT_EQ(list[4]["plan"], "Enterprise");
    EXPECT_EQ(list[4]["limitPercent"], 13);
    EXPECT_EQ(list[4]["limitText"], "13% left");

    adminOk({"accounts", "limit", "Office", "--unknown"});
    // An unknown limit is null in the JSON, not 0, which would read as "0% left".
    EXPECT_TRUE(accounts()[4]["limitPercent"].is_null());
    EXPECT_EQ(accounts()[4]["limitText"], "Unknown");

    adminOk({"unassign", "Atlas", "ann"});
    adminOk({"accounts", "remove", "Office"});
    list = accounts();
    // Five accounts less the unassigned Atlas and the removed Office leave three, and Borealis
    // moves up to the front.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["name"], "Borealis");
}

TEST_F(AdminCli, ClientsSettingsAndSeeding) {
    // Demo accounts are handed out at registration, so they have to be off before "plain"
    // registers.
    adminOk({"settings", "set", "--demo-accounts", "off", "--theme", "light", "--opacity", "70"});
    const auto settings = server().get("/api/settings").json;
    EXPECT_EQ(settings["theme"], "light");
    EXPECT_EQ(settings["opacityPercent"], 70);

    const auto plain = registerClient("plain");
    EXPECT_TRUE(server()
                    .get("/api/client/accounts?personId=" + std::to_string(plain["id"].get<long long>()))
                    .json.empty());

    // The password goes in through standard input. The login below works without the line break,
    // so that is not part of the password.
    EXPECT_TRUE(adminOk({"clients", "add", "cy", "--name", "Cy Young"}, "hunter2\n").contains("created"));
    const auto cy = server().postJson("/api/client/login", Json{{"username", "cy"}, {"password", "hunter2"}});
    ASSERT_EQ(cy.status, 200);
    EXPECT_EQ(cy.json["name"], "Cy Young");
    EXPECT_TRUE(adminOk({"clients", "list"}).contains("Cy Young"));

    // Demo accounts are still off, so cy starts with none and the count is exactly the 50 seeded.
    adminOk({"accounts", "seed", "--client", "cy", "--count", "50", "--prefix", "load"});
    EXPECT_EQ(server()
                  .get("/api/client/accounts?personId=" + std::to_string(cy.json["id"].get<long long>()))
                  .json.size(),
              50u);
}
