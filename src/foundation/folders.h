#pragma once

// File kinds by name, the program's private folders, and folder listing and deletion that
// never follow links out of the program's own folders. Host paths use "/".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The extension with its dot; ".tmp" keeps the extension before it (".csv.tmp"), and ".xz" of a
// name ending in ".tar.xz" is ".tar.xz". Case-sensitive.
std::string GetConfFileExt(std::string_view FileName);
// The file kind (cFileKind...) of a ".csv", ".bin", ".tar.xz" or ".xml" name, a trailing ".tmp"
// removed; cFileKindNone for any other.
int GetConfFileKind(std::string_view FileName);
// The filter texts of the kinds whose bits are set, in kind order, joined with "|".
std::string BuildFileFilter(uint8_t Kinds);

// Creates the folder and its missing parents, each new one private to the user (0700).
bool ForceFolder(std::string_view Folder);

// Folders below which DeleteFolder may delete (the program's temporary, backup and work folders).
// The program's temporary folder is always one of them. A root counts only while it is a
// folder of this user and no symbolic link.
void RegisterDeletableRoot(std::string_view Folder);
void ClearDeletableRoots();
// Refuses a trimmed name shorter than 5 characters and any folder that is not strictly below a
// deletable root (canonical paths). Symbolic links are never followed: a link is removed itself.
// With Recursive, the contents go first, stopping at the first failure; then the folder itself.
bool DeleteFolder(std::string_view Folder, bool Recursive);

// Appends Folder + "/" + name of every file (regular files and links to them; sorted by name),
// with Recursive also of every subfolder, depth first; links to folders are not entered.
void ListFiles(std::string_view Folder, bool Recursive, std::vector<std::string>& List);
// Appends every subfolder as its name or as Folder + "/" + name.
void ListFolders(std::string_view Folder, std::vector<std::string>& List, bool NamesOnly);
// Sum of the file sizes; with Recursive also of subfolders whose names do not begin with ".".
int64_t GetFolderSize(std::string_view Folder, bool Recursive);

// $TMPDIR (when absolute) or "/tmp", with a trailing "/".
std::string GetTempDir();
// The settings give the resolved TempFolder through this; an empty answer (or no resolver)
// means GetTempDir() + "DravikQor/".
void SetAppTempFolderResolver(std::function<std::string()> Resolver);
// The program's temporary folder with a trailing "/", created private (0700) when missing.
// When the folder is not a plain folder of this user, a private folder made by mkdtemp serves
// for the rest of the run; empty when that cannot be made either.
std::string GetAppTempFolder();

// What each of the program's processes keeps in the temporary folder, named after its process
// id: the password file of the SSH tools ("sshpw-g<pid>-<n>") and its work folder
// ("RW/g<pid>-XXXXXX/", the device's files). A process that ends its own way removes its own;
// this removes those of processes of this user that no longer run (killed, crashed). Those of
// a running process, and anything not plainly this user's, stay. The number removed.
int RemoveLeftoversOfEndedProcesses();

// Every pair of backslashes, left to right, becomes one.
std::string CollapseBackslashes(std::string_view Text);

}  // namespace qor
