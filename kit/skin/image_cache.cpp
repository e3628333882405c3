/*
 * Caches decoded skin images by resource path, as spelled; each path is read and decoded once
 * until Clear.
 */
#include "kit/skin/image_cache.h"

#include <unordered_map>

#include "kit/skin/global_manager.h"

namespace ui {

namespace {

std::unordered_map<std::string, std::shared_ptr<Image>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<Image>> cache;
  return cache;
}

}  // namespace

std::shared_ptr<Image> ImageCache::Get(const std::string& resourcePath) {
  auto& cache = Cache();
  auto it = cache.find(resourcePath);
  if (it != cache.end()) return it->second;
  std::shared_ptr<Image> image;
  std::string bytes;
  if (GlobalManager::GetResourceData(resourcePath, &bytes)) image = DecodePng(bytes);
  // A path that missed stays null until Clear, even if the file appears later.
  cache[resourcePath] = image;  // a missing image is remembered too
  return image;
}

void ImageCache::Clear() { Cache().clear(); }

}  // namespace ui
