// A private folder made the current one for a unit test's life, so that the
// transfers find their PC files and the image by plain names.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

struct WorkDir {
  WorkDir() {
    char templ[] = "/tmp/davazar-unit-XXXXXX";
    dir = mkdtemp(templ);
    old = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~WorkDir() {
    EXPECT_EQ(chdir(old), 0);
    std::free(old);
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  std::string dir;
  char* old;
};
