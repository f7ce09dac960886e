// The key reader and the pgp command on a ring of real-world size, side by
// side with GnuPG doing the same on the same ring and home:
//
//   bench_pgp [--shape SHAPE] [--keys COUNT] [--runs RUNS] [--no-first] [--keep]
//
// It makes a throwaway home like a user's: two real keys made by gpg (the
// user's own, "Orla Own", whose secret part the home holds, and a
// correspondent's, "Rita Real", certified by Orla) added with `pgp -ka`,
// then COUNT (10000) made-up keys of SHAPE (ed25519; see ring_shapes.h)
// added to PUBRING.PGP, the real ones among them in the middle.  Then:
//
//   first use  `pgp -ea` and `gpg -ea`, each the first operation on its own
//              copy of the home after the ring grew and the trust database
//              was marked for a check (both then check it over the ring)
//   reader     `bench_keyring --once` finding one name, against
//              `gpg --list-keys NAME` and against `cat` of the ring
//   encrypt    pgp -ea FILE "Rita Real"          gpg -ea -r "Rita Real"
//   sign       pgp -sa FILE -u Orla              gpg -sa -u Orla
//   clear-sign pgp -sat FILE -u Orla             gpg --clearsign -u Orla
//   decrypt    pgp FILE.ASC (to Orla)            gpg --output F --decrypt
//   verify     pgp FILE.ASC (clear-signed)       gpg --output F --decrypt
//   view       pgp -kv "Rita Real"               gpg --list-keys "Rita Real"
//
// Each pair runs in turns, RUNS times (default 11) after one run each not
// counted; it prints the medians and their ratio, ours / theirs, against
// the goals (the reader at most 2x cat and at least 10x faster than gpg,
// every pgp operation at most 1.5x gpg).  Every run must succeed.  Exit
// code 1 when a goal is missed or a run failed.  The home is removed at the
// end unless --keep is given.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ring_shapes.h"
#include "summary.h"
#include "timing.h"

extern char** environ;

namespace {

using benchtiming::Median;

using Clock = std::chrono::steady_clock;

std::string g_bin;   // the directory of the benchmark programs and pgp
std::string g_root;  // the throwaway directory

struct Outcome {
  int Exit = -1;
  double Ms = 0;
  std::string Output;  // standard output and error, when kept
};

// Runs a program (argv[0] is looked up along PATH unless it holds a slash)
// with the environment given on top of ours, input from /dev/null.  Its
// output is kept in Output, or read through a pipe and thrown away, as an
// outside timer reading a command's output does.
Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            bool keepOutput = false, const std::string& input = "/dev/null", bool devNull = false) {
  Outcome out;
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool replaced = v.rfind("GNUPGHOME=", 0) == 0;
    for (const std::string& n : env) {
      if (v.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) envs.push_back(v);
  }
  for (const std::string& n : env) envs.push_back(n);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string log = g_root + "/run.log";
  int fds[2] = {-1, -1};
  if (!keepOutput && !devNull && pipe2(fds, O_CLOEXEC) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  if (keepOutput || devNull) {
    posix_spawn_file_actions_addopen(&fa, 1, devNull ? "/dev/null" : log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  }
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  auto start = Clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (fds[1] >= 0) close(fds[1]);
  if (rc != 0) {
    if (fds[0] >= 0) close(fds[0]);
    return out;
  }
  if (fds[0] >= 0) {
    static char sink[1 << 16];
    while (read(fds[0], sink, sizeof sink) > 0) {
    }
    close(fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  out.Ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  out.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (keepOutput) {
    std::ifstream f(log);
    std::stringstream ss;
    ss << f.rdbuf();
    out.Output = ss.str();
  }
  return out;
}

bool Must(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
          std::string* output = nullptr) {
  Outcome o = Run(args, env, true);
  if (output) *output = o.Output;
  if (o.Exit == 0) return true;
  fprintf(stderr, "failed (%d):", o.Exit);
  for (const std::string& a : args) fprintf(stderr, " %s", a.c_str());
  fprintf(stderr, "\n%s", o.Output.c_str());
  return false;
}

std::vector<std::string> Gpg(const std::string& home, std::vector<std::string> args) {
  std::vector<std::string> full = {"gpg", "--homedir", home, "--batch", "--yes"};
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool WriteAll(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
  return bool(f);
}

// A field of the first colon-listing line of a kind, e.g. fpr field 10.
std::vector<std::string> ColonField(const std::string& listing, const std::string& kind, size_t field) {
  std::vector<std::string> out;
  std::stringstream ss(listing);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.rfind(kind + ":", 0) != 0) continue;
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string part;
    while (std::getline(ls, part, ':')) f.push_back(part);
    if (field - 1 < f.size()) out.push_back(f[field - 1]);
  }
  return out;
}

struct Side {
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  std::vector<std::string> Remove;  // outputs removed before each run
  bool DevNull = false;             // output straight to /dev/null, not read

  Side(std::vector<std::string> args, std::vector<std::string> env = {},
       std::vector<std::string> remove = {}, bool devNull = false)
      : Args(std::move(args)), Env(std::move(env)), Remove(std::move(remove)), DevNull(devNull) {}
};

struct Row {
  std::string Name;
  double Ours = 0, Theirs = 0;
  std::string Against;
  double Goal = 0;  // ours / theirs at most this; 0: figures only
  bool Failed = false;
};

// Times two commands in turns; the medians of the counted runs.
bool Pair(const Side& a, const Side& b, int runs, double& ma, double& mb) {
  std::vector<double> ta, tb;
  for (int i = 0; i <= runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const Side& s = k == 0 ? a : b;
      for (const std::string& r : s.Remove) unlink(r.c_str());
      Outcome o = Run(s.Args, s.Env, false, "/dev/null", s.DevNull);
      if (o.Exit != 0) {
        fprintf(stderr, "run failed (%d):", o.Exit);
        for (const std::string& x : s.Args) fprintf(stderr, " %s", x.c_str());
        fprintf(stderr, "\n%s", Run(s.Args, s.Env, true).Output.c_str());
        return false;
      }
      if (i > 0) (k == 0 ? ta : tb).push_back(o.Ms);
    }
  }
  ma = Median(ta);
  mb = Median(tb);
  return true;
}

void KillAgent(const std::string& home) { Run({"gpgconf", "--homedir", home, "--kill", "all"}); }

// Copies a home: directories, files and links, not the agent's sockets.
bool CopyHome(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directory(to, ec);
  fs::permissions(to, fs::perms::owner_all, ec);
  for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
    std::string target = to + "/" + e.path().filename().string();
    if (e.is_symlink(ec)) {
      fs::copy_symlink(e.path(), target, ec);
    } else if (e.is_directory(ec)) {
      if (!CopyHome(e.path().string(), target)) return false;
    } else if (e.is_regular_file(ec)) {
      fs::copy_file(e.path(), target, ec);
    }
    if (ec) return false;
  }
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  ringshape::Shape shape = ringshape::Shape::Ed25519;
  std::string shapeName = "ed25519";
  long count = 10000;
  int runs = 11;
  bool first = true, keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--shape" && i + 1 < argc && ringshape::ParseShape(argv[i + 1], shape)) {
      shapeName = argv[++i];
    } else if (a == "--keys" && i + 1 < argc) {
      count = std::max(1L, strtol(argv[++i], nullptr, 10));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, atoi(argv[++i]));
    } else if (a == "--no-first") {
      first = false;
    } else if (a == "--keep") {
      keep = true;
    } else {
      fprintf(stderr,
              "usage: bench_pgp [--shape ed25519|rsa3072|rsa2048|mixed] [--keys COUNT] "
              "[--runs RUNS] [--no-first] [--keep]\n");
      return 2;
    }
  }
  std::error_code ec;
  g_bin = std::filesystem::canonical("/proc/self/exe", ec).parent_path().string();
  std::string pgp = g_bin + "/pgp", reader = g_bin + "/bench_keyring";
  if (access(pgp.c_str(), X_OK) != 0 || access(reader.c_str(), X_OK) != 0) {
    fprintf(stderr, "bench_pgp: pgp and bench_keyring must be built beside it\n");
    return 2;
  }
  char templ[] = "/tmp/bp-XXXXXX";  // short: gpg-agent's socket names
  if (!mkdtemp(templ)) {
    perror("mkdtemp");
    return 1;
  }
  g_root = templ;
  std::string scratch = g_root + "/g", home = g_root + "/h", work = g_root + "/w";
  for (const std::string& d : {scratch, home, work}) mkdir(d.c_str(), 0700);
  std::vector<std::string> homes = {scratch, home};
  int rc = 0;
  auto done = [&](int code) {
    for (const std::string& h : homes) KillAgent(h);
    std::error_code ignored;
    if (!keep) std::filesystem::remove_all(g_root, ignored);
    else printf("home kept in %s\n", home.c_str());
    return code;
  };

  // The two real keys, made in a scratch home; Orla certifies Rita.
  std::string algo = shape == ringshape::Shape::Rsa3072 ? "rsa3072"
                     : shape == ringshape::Shape::Rsa2048 ? "rsa2048"
                                                          : "ed25519";
  std::string sub = algo == "ed25519" ? "cv25519" : algo;
  printf("making the home in %s: two real %s keys, %ld made-up %s keys\n", g_root.c_str(),
         algo.c_str(), count, shapeName.c_str());
  fflush(stdout);
  const std::vector<std::string> noPass = {"--pinentry-mode", "loopback", "--passphrase", ""};
  std::string listing;
  std::vector<std::string> fprs;
  for (const char* who : {"Orla Own <orla@example.org>", "Rita Real <rita@example.org>"}) {
    std::vector<std::string> make = noPass;
    make.insert(make.end(), {"--quick-generate-key", who, algo, "sign,cert", "never"});
    if (!Must(Gpg(scratch, make)) || !Must(Gpg(scratch, {"--with-colons", "--list-keys", who}), {}, &listing))
      return done(1);
    std::string fpr = ColonField(listing, "fpr", 10).at(0);
    std::vector<std::string> add = noPass;
    add.insert(add.end(), {"--quick-add-key", fpr, sub, "encr", "never"});
    if (!Must(Gpg(scratch, add))) return done(1);
    fprs.push_back(fpr);
  }
  std::vector<std::string> certify = noPass;
  certify.insert(certify.end(), {"--local-user", fprs[0], "--quick-sign-key", fprs[1]});
  std::string realKeys = g_root + "/real.pgp";
  if (!Must(Gpg(scratch, certify)) ||
      !Must(Gpg(scratch, {"--output", realKeys, "--export", fprs[0], fprs[1]})) ||
      !Must(Gpg(scratch, {"--with-colons", "--with-keygrip", "--list-secret-keys", fprs[0]}), {},
            &listing))
    return done(1);
  std::string keyDir = home + "/private-keys-v1.d";
  mkdir(keyDir.c_str(), 0700);
  for (const std::string& grip : ColonField(listing, "grp", 10)) {
    std::error_code ec;
    std::filesystem::copy_file(scratch + "/private-keys-v1.d/" + grip + ".key",
                               keyDir + "/" + grip + ".key", ec);
    if (ec) {
      fprintf(stderr, "bench_pgp: can't copy the key %s\n", grip.c_str());
      return done(1);
    }
  }

  // The user's home: the real keys added with pgp, then the ring grows.
  const std::vector<std::string> env = {"PGPPATH=" + home, "TMPDIR=" + work};
  if (!Must({pgp, "-ka", realKeys, "+batchmode"}, env)) return done(1);
  std::string ring = home + "/PUBRING.PGP";
  std::string own = ReadAll(ring);
  {
    FILE* out = fopen(ring.c_str(), "wb");
    bool ok = out && ringshape::WriteRing(out, shape, count, own);
    if (!out || fclose(out) != 0 || !ok) {
      perror(ring.c_str());
      return done(1);
    }
  }
  std::string trust = g_root + "/trust.txt";
  WriteAll(trust, fprs[0] + ":6:\n");
  if (Run(Gpg(home, {"--import-ownertrust", trust})).Exit != 0) return done(1);
  struct stat st;
  printf("ring %s: %lld bytes\n\n", ring.c_str(), stat(ring.c_str(), &st) == 0 ? (long long)st.st_size : -1LL);

  std::string note = work + "/note.txt";
  WriteAll(note, "Dear Rita,\nthe plans are in the usual place.\n");
  std::vector<Row> rows;

  // First use after the change: each side on its own copy of the home.
  if (first) {
    std::string mine = g_root + "/h1", theirs = g_root + "/h2";
    for (const std::string& h : {mine, theirs}) {
      if (!CopyHome(home, h)) {
        fprintf(stderr, "bench_pgp: can't copy %s\n", home.c_str());
        return done(1);
      }
      homes.push_back(h);
    }
    unlink((work + "/note.ASC").c_str());
    printf("first use of each home (one run each) ...\n");
    fflush(stdout);
    Outcome a = Run({pgp, "-ea", note, "Rita Real", "+batchmode"}, {"PGPPATH=" + mine, "TMPDIR=" + work});
    unlink((work + "/note.ASC").c_str());
    Outcome b = Run(Gpg(theirs, {"-ea", "-r", "Rita Real", "--output", work + "/first.asc", note}));
    Row r;
    r.Name = "first pgp -ea";
    r.Ours = a.Ms;
    r.Theirs = b.Ms;
    r.Against = "first gpg -ea";
    r.Goal = 1.0;
    r.Failed = a.Exit != 0 || b.Exit != 0;
    rows.push_back(r);
    KillAgent(mine);
    KillAgent(theirs);
  }

  // Inputs for decrypting and verifying, made by gpg.
  std::string cipher = work + "/cipher.asc", clear = work + "/clear.asc";
  if (!Must(Gpg(home, {"-ea", "-r", fprs[0], "--output", cipher, note})) ||
      !Must(Gpg(home, {"--clearsign", "-u", fprs[0], "--output", clear, note})))
    return done(1);
  std::string cipherPgp = work + "/cipher.ASC", clearPgp = work + "/clear.ASC";
  WriteAll(cipherPgp, ReadAll(cipher));
  WriteAll(clearPgp, ReadAll(clear));

  std::string gpgHome = home;
  std::string out = work + "/out.gpg";
  struct Case {
    const char* Name;
    Side Ours, Theirs;
    const char* Against;
  };
  std::string thrown = g_root + "/t";
  mkdir(thrown.c_str(), 0700);
  homes.push_back(thrown);
  const Case cases[] = {
      {"reader: find one name",
       {{reader, "--once", ring, "Quentin Zimmermann"}},
       {{"gpg", "--homedir", thrown, "--no-default-keyring", "--keyring", ring, "--list-keys",
         "Quentin Zimmermann"}},
       "gpg --list-keys NAME"},
      {"reader: against reading the file",
       {{reader, "--once", ring, "Quentin Zimmermann"}},
       {{"cat", ring}},
       "cat RING"},
      {"reader: output to /dev/null",
       {{reader, "--once", ring, "Quentin Zimmermann"}, {}, {}, true},
       {{"cat", ring}, {}, {}, true},
       "cat RING >/dev/null"},
      {"pgp -ea FILE NAME",
       {{pgp, "-ea", note, "Rita Real", "+batchmode"}, env, {work + "/note.ASC"}},
       {Gpg(gpgHome, {"-ea", "-r", "Rita Real", "--output", out, note}), {}, {out}},
       "gpg -ea -r NAME"},
      {"pgp -sa FILE -u ME",
       {{pgp, "-sa", note, "-u", "Orla", "+batchmode"}, env, {work + "/note.ASC"}},
       {Gpg(gpgHome, {"-sa", "-u", "Orla", "--output", out, note}), {}, {out}},
       "gpg -sa -u ME"},
      {"pgp -sat FILE -u ME",
       {{pgp, "-sat", note, "-u", "Orla", "+batchmode"}, env, {work + "/note.ASC"}},
       {Gpg(gpgHome, {"--clearsign", "-u", "Orla", "--output", out, note}), {}, {out}},
       "gpg --clearsign -u ME"},
      {"pgp FILE.ASC (decrypt)",
       {{pgp, cipherPgp, "+batchmode"}, env, {work + "/cipher"}},
       {Gpg(gpgHome, {"--output", out, "--decrypt", cipher}), {}, {out}},
       "gpg -o F -d FILE"},
      {"pgp FILE.ASC (verify)",
       {{pgp, clearPgp, "+batchmode"}, env, {work + "/clear"}},
       {Gpg(gpgHome, {"--output", out, "--decrypt", clear}), {}, {out}},
       "gpg -o F -d FILE"},
      {"pgp -kv NAME",
       {{pgp, "-kv", "Rita Real"}, env},
       {Gpg(gpgHome, {"--list-keys", "Rita Real"})},
       "gpg --list-keys NAME"},
  };
  Run(cases[0].Theirs.Args);  // makes that throwaway home's trust database
  for (const Case& c : cases) {
    printf("timing %s ...\n", c.Name);
    fflush(stdout);
    Row r;
    r.Name = c.Name;
    r.Against = c.Against;
    r.Failed = !Pair(c.Ours, c.Theirs, runs, r.Ours, r.Theirs);
    std::string name = c.Name;
    if (name.rfind("reader", 0) != 0) r.Goal = 1.5;
    else if (c.Ours.DevNull) r.Goal = 0;
    else r.Goal = c.Against[0] == 'c' ? 2.0 : 0.1;
    rows.push_back(r);
  }

  printf("\n%-34s %10s  %-22s %10s %8s  %s\n", "ours", "median", "theirs", "median", "ratio",
         "goal");
  for (const Row& r : rows) {
    double ratio = r.Theirs > 0 ? r.Ours / r.Theirs : 0;
    bool met = !r.Failed && (r.Goal == 0 || ratio <= r.Goal);
    if (!met) rc = 1;
    char goal[64];
    if (r.Failed) snprintf(goal, sizeof goal, "FAILED");
    else if (r.Goal == 0) snprintf(goal, sizeof goal, "figures only");
    else snprintf(goal, sizeof goal, "at most %.2gx: %s", r.Goal, met ? "met" : "OVER");
    printf("%-34s %7.1f ms  %-22s %7.1f ms %7.2fx  %s\n", r.Name.c_str(), r.Ours,
           r.Against.c_str(), r.Theirs, ratio, goal);
    std::string figure = r.Name;
    if (figure.rfind("reader: ", 0) == 0) figure = "reader, whole process: " + figure.substr(8);
    benchsummary::Row(figure, r.Failed ? "-" : benchsummary::Ms(r.Ours), r.Against,
                      r.Failed ? "-" : benchsummary::Ms(r.Theirs), r.Failed ? -1 : ratio,
                      r.Goal == 0 ? "-" : benchsummary::Format("<= %.2gx", r.Goal),
                      r.Failed        ? benchsummary::Verdict::Failed
                      : r.Goal == 0   ? benchsummary::Verdict::FiguresOnly
                                      : benchsummary::Judge(met));
  }
  return done(rc);
}
