/*
 * Checks how a DescriptorLease lends a port's descriptor to threads and takes it back, using real
 * pipes and eventfds. A holder blocks in poll on the wake descriptor while it keeps its Use;
 * Withdraw has to make that descriptor readable, wait until the holders have let go, and hand the
 * descriptors back. Both tests run once for each kind of wake-up. The Wake objects own the
 * descriptors and outlive the lease, so they close them last.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LinkProbe.h"
#include "link/DescriptorLease.h"

namespace linamp {
namespace {

// A zero timeout makes this a look at the present moment that cannot block, so a missing knock
// gives false and not a hang.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

bool StillOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A wake-up of either kind the links use: a pipe (read end, write end) or
// one eventfd for both.
struct Wake {
    explicit Wake(bool eventfd) {
        if (eventfd) {
            // The leading :: is needed because the bool parameter hides the function of the same
            // name.
            wake = knock = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        } else {
            int p[2];
            if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) wake = p[0], knock = p[1];
        }
    }
    ~Wake() {
        ::close(wake);
        // An eventfd has one number in both members, and a second close could hit a descriptor
        // opened meanwhile.
        if (knock != wake) ::close(knock);
    }
    int wake = -1, knock = -1;
};

struct Log {
    std::mutex mutex;
    std::vector<std::string> steps;
    void Add(std::string s) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(s));
    }
};

TEST(DescriptorLease, WithdrawKnocksEveryHolderAwakeAndReturnsOnlyOnceAllLetGo) {
    for (const bool eventfd : {false, true}) {
        SCOPED_TRACE(eventfd ? "eventfd" : "pipe");
        Wake w(eventfd);
        Wake port(false);  // any descriptor stands for the port
        DescriptorLease lease;
        lease.SetWake(w.wake, w.knock);
        lease.Publish(port.wake);
        ASSERT_TRUE(lease.Published());

        Log log;
        // Declared after the lease and the log, so the joins in the jthread destructors come
        // before either is destroyed.
        std::vector<std::jthread> holders;
        for (const char* name : {"a", "b"}) {
            holders.emplace_back([&, name] {
                const DescriptorLease::Use use(lease);
                ASSERT_TRUE(use);
                pollfd p{use.wakeFd(), POLLIN, 0};
                ASSERT_EQ(::poll(&p, 1, -1), 1);
                EXPECT_TRUE(StillOpen(use.fd()));
                // Logged while the Use still exists, so a withdraw that waits must come after it
                // in the log.
                log.Add(std::string(name) + " let go");
            });
        }
        // Without this wait the withdraw could win the race, and a late holder would find nothing
        // to borrow.
        EXPECT_TRUE(test::Within(test::kWaitPatience, [&] { return lease.Lent() == 2; }));

        const DescriptorLease::Descriptors taken = lease.Withdraw();
        log.Add("withdrawn");
        EXPECT_EQ(lease.Lent(), 0);
        EXPECT_EQ(taken.fd, port.wake);
        EXPECT_EQ(taken.wake, w.wake);
        EXPECT_EQ(taken.knock, w.knock);
        ASSERT_EQ(log.steps.size(), 3u);
        EXPECT_EQ(log.steps.back(), "withdrawn") << "returned while a call still held it";

        // Withdrawn: nothing more is lent, and a knock reaches nobody.
        EXPECT_FALSE(lease.Published());
        EXPECT_FALSE(DescriptorLease::Use(lease));
        EXPECT_EQ(lease.Lent(), 0);
        lease.ClearKnocks();
        ASSERT_TRUE(Readable(w.wake));  // the withdraw's knock, left for whoever closes it
    }
}

TEST(DescriptorLease, KnocksWakeBeforeAnythingIsLentAndClearedKnocksWaitAgain) {
    for (const bool eventfd : {false, true}) {
        SCOPED_TRACE(eventfd ? "eventfd" : "pipe");
        Wake w(eventfd);
        DescriptorLease lease;
        lease.SetWake(w.wake, w.knock);
        EXPECT_FALSE(lease.Published());
        EXPECT_FALSE(DescriptorLease::Use(lease)) << "a wake-up alone is nothing to lend";

        lease.Knock();
        lease.Knock();
        EXPECT_TRUE(Readable(w.wake));
        lease.ClearKnocks();
        EXPECT_FALSE(Readable(w.wake)) << "every knock read back";

        // With nothing lent there is nothing to wake: the wake-up comes back unknocked.
        const DescriptorLease::Descriptors taken = lease.Withdraw();
        EXPECT_EQ(taken.fd, -1);
        EXPECT_EQ(taken.wake, w.wake);
        EXPECT_FALSE(Readable(w.wake));
        lease.Knock();  // withdrawn: knocks nothing
        EXPECT_FALSE(Readable(w.wake));
    }
}

}  // namespace
}  // namespace linamp
