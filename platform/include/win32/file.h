// Files: opening, reading and writing, attributes, directory searches, moving and copying,
// temporary names and change notifications.
//
// Paths are UTF-16 here and UTF-8 on disk. Every function accepts `\` and `/` as
// separators and drops the "\\?\" and "\\?\UNC\" prefixes; a drive prefix ("C:") is
// dropped too, so "C:\data\a.txt" names "/data/a.txt". Paths the functions produce use `/`.
// File names are case-sensitive on disk; a name that does not exist as written is
// looked up without case, component by component, as Windows would find it.
//
// Share modes hold between the handles of this process and, through advisory
// open-file-description locks, between processes that use this layer.
// The READONLY attribute is the owner's write permission bit; HIDDEN is a name
// beginning with '.'. Creation times are the file system's birth time where it has
// one, else the last-write time.
#pragma once
#include "kernel.h"
#include "types.h"


#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_ADD_SUBDIRECTORY 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_TRAVERSE 0x0020
#define FILE_DELETE_CHILD 0x0040
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF)
#define FILE_GENERIC_READ (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
#define FILE_GENERIC_WRITE \
  (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | FILE_APPEND_DATA | SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_SPARSE_FILE 0x00000200
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800
#define FILE_ATTRIBUTE_OFFLINE 0x00001000
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000
#define FILE_ATTRIBUTE_ENCRYPTED 0x00004000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_POSIX_SEMANTICS 0x01000000
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define REPLACEFILE_WRITE_THROUGH 0x00000001
#define REPLACEFILE_IGNORE_MERGE_ERRORS 0x00000002
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004
#define ERROR_UNABLE_TO_REMOVE_REPLACED 1175L
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT 1176L
#define ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 1177L

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010
#define FILE_NOTIFY_CHANGE_LAST_ACCESS 0x00000020
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100

#define FIND_FIRST_EX_CASE_SENSITIVE 0x00000001
#define FIND_FIRST_EX_LARGE_FETCH 0x00000002

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;      // completion status (0 when it succeeded)
  ULONG_PTR InternalHigh;  // bytes transferred
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty: there are no short names
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;
typedef enum _FINDEX_INFO_LEVELS { FindExInfoStandard, FindExInfoBasic, FindExInfoMaxInfoLevel } FINDEX_INFO_LEVELS;
typedef enum _FINDEX_SEARCH_OPS {
  FindExSearchNameMatch,
  FindExSearchLimitToDirectories,
  FindExSearchLimitToDevices,
  FindExSearchMaxSearchOp
} FINDEX_SEARCH_OPS;

QV_BEGIN_EXTERN_C
// ---- handles ----------------------------------------------------------------
// Flags: FILE_FLAG_OVERLAPPED transfers complete before ReadFile/WriteFile return
// (TRUE, the OVERLAPPED record filled, its event set); BACKUP_SEMANTICS opens folders.
QV_PLATFORM_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
QV_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
QV_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
QV_PLATFORM_API BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
QV_PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
QV_PLATFORM_API BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
QV_PLATFORM_API BOOL SetEndOfFile(HANDLE file);
QV_PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
QV_PLATFORM_API BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
QV_PLATFORM_API DWORD GetFileType(HANDLE file);
QV_PLATFORM_API BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
// The creation time cannot be set; a null or all-ones FILETIME leaves a time as it is.
QV_PLATFORM_API BOOL SetFileTime(HANDLE file, const FILETIME *creation, const FILETIME *lastAccess,
                                 const FILETIME *lastWrite);
QV_PLATFORM_API BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
QV_PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
QV_PLATFORM_API HANDLE GetStdHandle(DWORD which);

// ---- names ------------------------------------------------------------------
QV_PLATFORM_API BOOL DeleteFileW(LPCWSTR name);
// MOVEFILE_REPLACE_EXISTING replaces the target in one atomic rename.
QV_PLATFORM_API BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
QV_PLATFORM_API BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// Copies through a temporary file in the target's folder renamed into place.
QV_PLATFORM_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
QV_PLATFORM_API BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                  LPVOID exclude, LPVOID reserved);
// Saving a file durably (this platform's own function; every save of the system takes it):
// `write` fills `tempFile`, a new empty file beside `path` (open it by that name, write,
// close). Then the file is flushed to disk, given the old file's permissions (a new file:
// 0666 less the umask), renamed over `path` (a symbolic link is written through) and the
// folder flushed. A failure of `write` is answered as it is; any failure leaves the old file
// as it was and no temporary file behind. A read-only target is refused (E_ACCESSDENIED).
typedef HRESULT (*QVSAVEPROC)(LPCWSTR tempFile, void *context);
QV_PLATFORM_API HRESULT QvSaveFileSafely(LPCWSTR path, QVSAVEPROC write, void *context);
// The same with security attributes: the owner-only descriptor gives a new file mode 0600
// (an existing file keeps its permissions); null is QvSaveFileSafely.
QV_PLATFORM_API HRESULT QvSaveFileSafelyEx(LPCWSTR path, QVSAVEPROC write, void *context,
                                           LPSECURITY_ATTRIBUTES security);
// Fills the attributes with the owner-only descriptor: CreateFileW then creates files with
// mode 0600, CreateDirectoryW folders with mode 0700 (other descriptors are not kept here).
QV_PLATFORM_API BOOL QvOwnerOnlySecurity(SECURITY_ATTRIBUTES *security);
QV_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
QV_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR name);
QV_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR name);
QV_PLATFORM_API BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
// READONLY clears the write permission bits, its absence gives the owner write permission;
// the other attributes are accepted and have no effect.
QV_PLATFORM_API BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);

// ---- searches: "*" and "?" with the Windows rules ("*.*" matches every name, a '?'
// before a dot or at the end may match nothing), without case; a folder listing
// starts with "." and ".." (not at the root). ----------------------------------------
QV_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
QV_PLATFORM_API HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                        FINDEX_SEARCH_OPS searchOp, LPVOID filter, DWORD flags);
QV_PLATFORM_API BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
QV_PLATFORM_API BOOL FindClose(HANDLE find);

// ---- folders and full names -------------------------------------------------
// Text only: the current folder joined and ".", ".." resolved; the file need not exist.
QV_PLATFORM_API DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR *filePart);
// The path of an existing file with each component spelt as it is on disk.
QV_PLATFORM_API DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
QV_PLATFORM_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
QV_PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR name);
// A private folder of the user (mode 0700): $QUORVIX_HOME/temp when QUORVIX_HOME is set,
// else $XDG_RUNTIME_DIR/quorvix-temp, else the home folder's "temp"; ends with '/'.
QV_PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// path/PREuuuu.tmp (up to 3 prefix characters, uuuu the number in hex); with unique = 0
// a new file is created exclusively, otherwise the name is only formed.
QV_PLATFORM_API UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

// ---- change notifications: waitable handles over inotify ---------------------
// The handle is signalled by a change that the filter names and stays signalled until
// FindNextChangeNotification; changes that arrive after the signal was seen are kept
// and signal again once it is re-armed.
QV_PLATFORM_API HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL watchSubtree, DWORD filter);
QV_PLATFORM_API BOOL FindNextChangeNotification(HANDLE change);
QV_PLATFORM_API BOOL FindCloseChangeNotification(HANDLE change);
QV_END_EXTERN_C
