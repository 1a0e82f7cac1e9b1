#include "comm/downloader.h"

#include <gtest/gtest.h>
