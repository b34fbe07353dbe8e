/*
 * Keeps the per-file link records in step with three reverse indexes, which map a looked-up name,
 * a read file or a probed folder to the files that depended on it. Names and folders become 64-bit
 * keys first. A phase's gathered reads enter through replace_reads, which sorts them and applies
 * only the difference to the indexes, and the readers_of and probers_of queries then collect the
 * affected files. Each index entry mirrors one entry in a file's record, so the two must change
 * together and a record must be unregistered before it is destroyed.
 */
#include "core/graph/file_links.h"

#include <algorithm>

namespace vy {

namespace {

// FNV-1a over the kind letter and the text.
LookupKey hash_key(char kind, std::string_view text) {
  // The kind goes in before the text, so one name gives unrelated keys for different kinds, such
  // as 'F' and 'f' for a function looked up anywhere or only in imported files.
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  mix(static_cast<unsigned char>(kind));
  for (char c : text) mix(static_cast<unsigned char>(c));
  return hash;
}

template <class T>
std::vector<T> distinct(std::vector<T> values) {
  // unique drops only adjacent equals, so the sort must come first; replace_in's merge also relies
  // on this order.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace

LookupKey endpoint_lookup_key(std::string_view endpoint_key) {
  return hash_key('E', endpoint_key);
}
LookupKey model_lookup_key(std::string_view name) {
  return hash_key('M', name);
}
LookupKey function_lookup_key(std::string_view name) {
  return hash_key('F', name);
}
LookupKey imported_function_lookup_key(std::string_view name) {
  return hash_key('f', name);
}
LookupKey imported_component_lookup_key(std::string_view name) {
  return hash_key('c', name);
}
// "src/a/b.h" hashes "src/a", without the slash; "b.h" hashes the empty text.
LookupKey folder_key_of(std::string_view file_key) {
  size_t slash = file_key.rfind('/');
  return hash_key('D',
                  slash == std::string_view::npos ? std::string_view() : file_key.substr(0, slash));
}

// The pointer stays valid while other records are added, but not past erase of this file.
FileLinks* LinkState::find(NodeIndex file) {
  auto it = records_.find(file);
  return it == records_.end() ? nullptr : &it->second;
}

const FileLinks* LinkState::find(NodeIndex file) const {
  auto it = records_.find(file);
  return it == records_.end() ? nullptr : &it->second;
}

// Removes the file as a reader; entries keyed by the file itself stay, so readers_of_file still
// finds those that read it.
void LinkState::erase(NodeIndex file) {
  if (FileLinks* links = find(file)) {
    for (size_t phase = 0; phase < kLinkPhaseCount; ++phase)
      unregister_reads(file, *links, static_cast<LinkPhase>(phase));
    unregister_import_probes(file, *links);
  }
  records_.erase(file);
  dirty.erase(file);
  relink.erase(file);
  reresolve.erase(file);
}

// A file is listed once per phase that registered the key, so that dropping one phase's reads keeps
// the others'.
void LinkState::add_to(ReverseIndex& index, LookupKey key, NodeIndex file) {
  index[key].push_back(file);
}

// Removes one occurrence only, by moving the last reader into its place, so reader order is not
// kept. An absent key or file is ignored.
void LinkState::remove_from(ReverseIndex& index, LookupKey key, NodeIndex file) {
  auto it = index.find(key);
  if (it == index.end()) return;
  std::vector<NodeIndex>& readers = it->second;
  auto at = std::find(readers.begin(), readers.end(), file);
  if (at == readers.end()) return;
  *at = readers.back();
  readers.pop_back();
  // Dropping emptied keys lets has_lookup_readers test the map alone.
  if (readers.empty()) index.erase(it);
}

template <class Key>
void LinkState::replace_in(ReverseIndex& index, std::vector<Key>& registered, std::vector<Key> now,
                           NodeIndex file) {
  if (registered == now) return;
  auto old_it = registered.begin();
  auto new_it = now.begin();
  // Both lists are sorted and distinct: one merge finds what left and what came.
  while (old_it != registered.end() || new_it != now.end()) {
    // With registered {2, 5} and now {2, 7}, 2 is skipped, 5 is removed and 7 is added. The end
    // checks come first so that neither iterator is read past its list.
    if (new_it == now.end() || (old_it != registered.end() && *old_it < *new_it)) {
      remove_from(index, *old_it++, file);
    } else if (old_it == registered.end() || *new_it < *old_it) {
      add_to(index, *new_it++, file);
    } else {
      ++old_it;
      ++new_it;
    }
  }
  registered = std::move(now);
}

void LinkState::replace_reads(NodeIndex file, FileLinks& links, LinkPhase phase,
                              const LinkReads& reads) {
  LinkPhaseRecord* record = links.existing_phase(phase);
  const bool none = reads.lookups.empty() && reads.files.empty() && reads.probes.empty();
  if (record == nullptr && none) return;
  if (record == nullptr) record = &links.phase(phase);
  std::vector<NodeIndex> files = distinct(reads.files);
  // A file is not listed as a reader of itself.
  std::erase(files, file);
  replace_in(lookup_readers_, record->lookups, distinct(reads.lookups), file);
  replace_in(file_readers_, record->files_read, std::move(files), file);
  replace_in(probe_readers_, record->probes, distinct(reads.probes), file);
  // A record that still holds edges survives even when its reads are gone.
  if (record->empty()) links.phases[static_cast<size_t>(phase)].reset();
}

void LinkState::unregister_reads(NodeIndex file, FileLinks& links, LinkPhase phase) {
  LinkPhaseRecord* record = links.existing_phase(phase);
  if (record == nullptr) return;
  for (LookupKey key : record->lookups) remove_from(lookup_readers_, key, file);
  for (NodeIndex read : record->files_read) remove_from(file_readers_, read, file);
  for (LookupKey folder : record->probes) remove_from(probe_readers_, folder, file);
  record->lookups.clear();
  record->files_read.clear();
  record->probes.clear();
  if (record->empty()) links.phases[static_cast<size_t>(phase)].reset();
}

// Adds without removing, so earlier probes must be unregistered first or their index entries would
// outlive the overwritten list.
void LinkState::register_import_probes(NodeIndex file, FileLinks& links,
                                       std::vector<LookupKey> probes) {
  probes = distinct(std::move(probes));
  for (LookupKey folder : probes) add_to(probe_readers_, folder, file);
  links.import_probes = std::move(probes);
}

void LinkState::unregister_import_probes(NodeIndex file, FileLinks& links) {
  for (LookupKey folder : links.import_probes) remove_from(probe_readers_, folder, file);
  links.import_probes.clear();
}

// Adds to out without clearing it, so calls can accumulate; the set merges a file listed by
// several phases.
void LinkState::readers_of_lookup(LookupKey key, std::unordered_set<NodeIndex>& out) const {
  if (auto it = lookup_readers_.find(key); it != lookup_readers_.end())
    out.insert(it->second.begin(), it->second.end());
}

void LinkState::readers_of_lookup_among(LookupKey key, const std::vector<NodeIndex>& files,
                                        std::unordered_set<NodeIndex>& out) const {
  auto it = lookup_readers_.find(key);
  if (it == lookup_readers_.end()) return;
  for (NodeIndex reader : it->second) {
    if (std::binary_search(files.begin(), files.end(), reader)) out.insert(reader);
  }
}

void LinkState::readers_of_file(NodeIndex file, std::unordered_set<NodeIndex>& out) const {
  if (auto it = file_readers_.find(file); it != file_readers_.end())
    out.insert(it->second.begin(), it->second.end());
}

void LinkState::probers_of_folder(LookupKey folder, std::unordered_set<NodeIndex>& out) const {
  if (auto it = probe_readers_.find(folder); it != probe_readers_.end())
    out.insert(it->second.begin(), it->second.end());
}

}  // namespace vy
