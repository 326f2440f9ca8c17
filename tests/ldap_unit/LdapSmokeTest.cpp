// SPDX-License-Identifier: GPL-3.0-or-later
// The backend once against a throwaway slapd: log in, list, read, create, change, delete.
#include <gtest/gtest.h>
