// The values of the filtering policy that the engine assigns itself: pseudo
// category codes, the default-block mode, the safe-URL score and the
// credibility values a rating starts from.
#pragma once

#include <cstdint>

namespace Policy {

// ---- Pseudo category codes ----
// A list or default-block decision.
inline constexpr char kCodeListDecision[] = "UD";
// A failed rating, or a rated code that names no category.
inline constexpr char kCodeRatingError[] = "ER";
// The group fields of an output record whose category has no group.
inline constexpr char kCodeNoGroup[] = "DT";
// A first category byte of 0x00 or 0xFF.
inline constexpr char kCodeNoCategory[] = "5A";
// A pharming URL.
inline constexpr char kCodePharming[] = "DS";
// A credibility score at or below the threshold.
inline constexpr char kCodeCredScore[] = "WR";
// Credibility levels 0 to 3; any other level is reported as level 0.
inline constexpr const char *kCodeCredLevel[] = {"L0", "L1", "L2", "L3"};
inline constexpr uint32_t kCredLevelCount = 4;

// ---- Main block values ----
// dwMode: every URL that the whitelist does not pass is blocked.
inline constexpr uint32_t kModeDefaultBlock = 1;

// ---- Rating values ----
// The credibility score that marks a safe URL in a failed rating; also the
// score a verdict starts from.
inline constexpr uint8_t kSafeUrlScore = 81;
// The credibility level a verdict starts from, and its mask bit.
inline constexpr uint32_t kInitialCredLevel = 3;
inline constexpr uint32_t kInitialCredLevelBit = 8;

} // namespace Policy
