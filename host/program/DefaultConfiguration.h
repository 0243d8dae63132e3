// The configuration the host program uses when it is given none: a small
// policy that shows each way a URL can be decided.
#pragma once

inline constexpr char kDefaultDescription[] = R"(# zype-host default configuration
[main]
dwMode = 0
dwEnableServerLookup = 1
dwEnableCategoryChk = 1
dwEnableCredibilityChk = 1
dwUserDefinedCredLevel = 2
dwUseCredScore = 1
dwCredScrThreshold = 40
szBlockCategoryGroups = 01
szExclusionExtensions = jpg,gif,png,css

[categories]
4A = Gambling
27 = Malware
UD = User defined
ER = Unrated

[groups]
01 = Blocked | 4A,27,UD
02 = Credibility | L0,L1,L2,L3,WR
03 = Errors | ER

[groupvalues]
1 = 01
2 = 02

[whitelist]
*.intranet.example/*
http://good.example/*

[blacklist]
*.ads.example/*
http://bad.example/*

[contentscan]
threshold = 50
)";
