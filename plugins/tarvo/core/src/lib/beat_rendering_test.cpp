// Beat timing measured on rendered audio.
#include <gtest/gtest.h>
