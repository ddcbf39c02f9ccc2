// Resource ids of ZLRESEN.DLL (and of every ZLRES<language>.DLL that translates it), shared by
// its resource script, the library's code and the tests.
#pragma once

// Strings.
#define IDS_LINK_CAPTION 15
#define IDS_FILTER_WHATS_NEW 28
#define IDS_FILTER_TIPS 29
#define IDS_FILTER_SUPPORT 30
#define IDS_FILTER_UPGRADES 31
#define IDS_FILTER_UPDATES 32
#define IDS_FILTER_UNREAD 33
#define IDS_ABOUT_TIPS 34
#define IDS_ABOUT_SUPPORT 35
#define IDS_ABOUT_UPGRADES 36
#define IDS_ABOUT_UPDATES 37
#define IDS_LINK_NOT_STARTED 73
#define IDS_COLUMN_SUBJECT 1059
#define IDS_COLUMN_RECEIVED 1060
#define IDS_LABEL_PRIORITY 1064
#define IDS_LABEL_DATE 1065
// Priority names: IDS_PRIORITY_LOW + the priority (0 low, 1 normal, 2 high).
#define IDS_PRIORITY_LOW 2100
#define IDS_PRIORITY_NORMAL 2101
#define IDS_PRIORITY_HIGH 2102

// List pictures, in the order of the filters' image list.
#define IDI_UNREAD 104
#define IDI_READ 103
#define IDI_HAS_LINKS 4021
#define IDI_READ_ONLY 105
#define IDI_PRIORITY_HIGH 203
#define IDI_PRIORITY_LOW 201
#define IDI_BLANK 112
#define IDI_HEADER_LINKS 4022
#define IDI_HEADER_READ_ONLY 110
#define IDI_HEADER_PRIORITY 109
#define IDI_ATTACHMENT 111
#define IDI_DOCUMENT 106
#define IDI_UNREADABLE 107
