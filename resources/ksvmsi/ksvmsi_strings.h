// Ids of ksvmsi's string table (ksvmsi.rc); shared by the resource script and the code.
#pragma once

#define kIdUpdateProduct1 1
#define kIdUpdateProduct2 2
#define kIdUpdateProduct3 3
#define kIdDescriptiveName1 4
#define kIdDescriptiveName2 5
#define kIdDescriptiveName3 6
#define kIdProductName1 7
#define kIdUpdateVersion 8
#define kIdUpdateLanguage 9
#define kIdProductName2 10
#define kIdProductName3 11
#define kIdProgramFilesValue 12
#define kIdCommonFilesValue 13
#define kIdSharedUsageKey 14
#define kIdSharedUsageValue 15
