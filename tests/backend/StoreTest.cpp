/*
 * Runs Store against a real database file in a temporary directory and checks the rules it keeps:
 * one active account per client, usernames unique whatever their case, and only delivered
 * notifications marked as read. Each test starts with a new file, which a new Store fills with
 * some accounts, such as Atlas and Borealis, that the tests then use by name. Two tests open a
 * second Store on the same file to cover sharing and reopening.
 */
#include "backend/Store.h"
#include "backend/ApiError.h"

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using backend::Store;

// The member order matters: each one is built from the one before it, and in reverse the store is
// closed before its directory goes away.
class StoreTest : public ::testing::Test {
protected:
    TempTree tree;
    std::filesystem::path file = tree.path("tarvik.sqlite3").toStdString();
    Store store{file};
};

TEST_F(StoreTest, AtMostOneActiveAccountPerClient) {
    const auto ann = store.createClient("ann", "Ann", "hash", true);
    EXPECT_TRUE(store.switchAccount(ann.id, "Cirrus", true));
    EXPECT_TRUE(store.switchAccount(ann.id, "Borealis", false));
    // An unknown name returns false and must leave the earlier choice, Borealis, in place.
    EXPECT_FALSE(store.switchAccount(ann.id, "Nope", true));
    int active = 0;
    // Checks both that Borealis is the active one and, through the sum, that there is exactly one.
    for (const auto& [account, isActive] : store.assignedAccounts(ann.id)) {
        active += isActive;
        EXPECT_EQ(isActive, account.name == "Borealis");
    }
    EXPECT_EQ(active, 1);

    const auto bob = store.createClient("bob", "Bob", "hash", true);
    const auto atlas = store.accountByName("Atlas");
    // Marks Atlas active for bob. The loop above showed that ann's only active account is
    // Borealis, so her entry 1 must still be that one.
    store.assign(atlas->id, bob.id, true);
    EXPECT_TRUE(store.assignedAccounts(bob.id)[0].active);
    EXPECT_TRUE(store.assignedAccounts(ann.id)[1].active) << "another client's mark is its own";
}

TEST_F(StoreTest, UsernamesAreUniqueWithoutRegardToCase) {
    store.createClient("Ann", "Ann", "hash", false);
    try {
        store.createClient("ann", "Other", "hash", false);
        ADD_FAILURE() << "accepted";
    } catch (const backend::ApiError& error) {
        EXPECT_EQ(error.status(), 409);
    }
    // The refused creation must leave nothing behind, and the lookup ignores case as well.
    EXPECT_EQ(store.clients().size(), 1u);
    EXPECT_EQ(store.clientByUsername("ANN")->name, "Ann");
}

TEST_F(StoreTest, MarkReadCoversOnlyDeliveredNotifications) {
    const auto ann = store.createClient("ann", "Ann", "hash", false);
    store.addNotification(ann.id, "info", "one", "1");
    ASSERT_EQ(store.deliverNotifications(ann.id).size(), 1u);
    // Added after the delivery, so marking as read must count 1 and leave this one for the next
    // delivery.
    store.addNotification(ann.id, "info", "two", "2");
    EXPECT_EQ(store.markDeliveredRead(ann.id), 1);
    const auto left = store.deliverNotifications(ann.id);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].title, "two");
}

// The server and the administrator's command line write the same file at the same time.
TEST_F(StoreTest, TwoConnectionsAndManyThreadsShareTheFile) {
    const auto ann = store.createClient("ann", "Ann", "hash", true);
    Store second(file);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads use the second connection and even ones the first, so each Store is
            // shared by two threads and the file by both.
            Store& target = t % 2 ? second : store;
            for (int i = 0; i < 40; ++i) {
                try {
                    target.addNotification(ann.id, "info", "t" + std::to_string(t), std::to_string(i));
                    target.switchAccount(ann.id, i % 2 ? "Atlas" : "Dynamo", false);
                    target.assignedAccounts(ann.id);
                } catch (const std::exception&) {
                    // Counted instead of thrown on, because an exception that leaves a thread's
                    // function ends the whole program. A lock that is not waited for would show up
                    // here.
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // 4 threads times 40 notifications: none may be lost or stored twice.
    EXPECT_EQ(store.deliverNotifications(ann.id).size(), 160u);
}

TEST_F(StoreTest, ReopeningKeepsDataAndDoesNotSeedTwice) {
    // Removes an account that came with the new file. If opening seeded again, it would come back
    // and the count would be off by one.
    store.removeAccount("Atlas");
    const auto before = store.accounts().size();
    Store reopened(file);
    EXPECT_EQ(reopened.accounts().size(), before);
    EXPECT_FALSE(reopened.accountByName("Atlas").has_value());
}
