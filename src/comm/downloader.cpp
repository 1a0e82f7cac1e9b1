#include "comm/downloader.h"
