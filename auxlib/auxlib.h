/* auxlib.dll: a text file kept as a list of trimmed lines, with five named text fields.
 *
 * Every export uses the C calling convention and returns a Windows error code:
 *   0   ERROR_SUCCESS
 *   2   ERROR_FILE_NOT_FOUND   the file (or its folder) does not exist
 *   5   ERROR_ACCESS_DENIED    the file exists but cannot be opened, read or written
 *   12  ERROR_INVALID_ACCESS   no object, a null pointer, or a field or line index out of range
 *   13  ERROR_INVALID_DATA     a text longer than its place allows (a field, a line over 2047
 *                              characters, a caller's buffer too small) or holding a line break
 *                              or NUL where one line is expected; nothing is cut, nothing changes
 *   14  ERROR_OUTOFMEMORY      the list could not grow (reported, never thrown)
 *
 * Fields: 0 is the file name (260 characters with the closing NUL, so 259 of text); 1 to 4 are
 * free texts of 48 (47 of text).
 */
#ifndef AUXLIB_H
#define AUXLIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AuxLineFile AuxLineFile;
/* Called once for each line read, in file order, after the whole file was read without error. */
typedef void (*AuxLineProc)(void* context, const char* line);

/* A new, empty object (all fields empty, no lines); null when out of memory. */
AuxLineFile* AuxCreate(void);
/* Frees the object; null is ignored. */
void AuxDestroy(AuxLineFile* file);
/* Sets field 0..4 to text; a text too long for the field is refused with 13. */
unsigned long AuxSetField(AuxLineFile* file, int index, const char* text);
/* Copies field 0..4 into buffer (size bytes, closing NUL included). */
unsigned long AuxGetField(const AuxLineFile* file, int index, char* buffer, unsigned long size);
/* Reads the file named by field 0: each line (ended by LF or CR LF, at most 2047 characters
 * before trimming) is trimmed of blanks and control characters at both ends, handed to proc
 * (may be null) and kept; the lines read replace the list. All or nothing: on any error the list
 * stays as it was and proc sees nothing. */
unsigned long AuxReadFile(AuxLineFile* file, AuxLineProc proc, void* context);
/* Writes the list to the file named by field 0, each line followed by CR LF, replacing it. */
unsigned long AuxWriteFile(const AuxLineFile* file);
/* Number of lines in the list (0 for null). */
unsigned long AuxLineCount(const AuxLineFile* file);
/* Copies line index into buffer (size bytes, closing NUL included). */
unsigned long AuxGetLine(const AuxLineFile* file, unsigned long index, char* buffer,
                         unsigned long size);
/* Appends one line as given (at most 2047 characters, no CR or LF). */
unsigned long AuxAddLine(AuxLineFile* file, const char* line);

#ifdef __cplusplus
}
#endif

#endif
