-- Pandoc filter for the HTML guides in the package. The pages are read on
-- the operator's own PC, down to Internet Explorer 6 on Windows XP, from the
-- unpacked folder, so:
--  * a link to one of the Markdown pages points to its HTML page (NAME.md
--    becomes NAME.html, its section kept);
--  * section names are ASCII (IE6 does not match a fragment of Cyrillic
--    letters with the heading's id), the same spelling for the heading and
--    for every link to it, in this page or another;
--  * a link that shows a page's file name shows the HTML page's;
--  * the page's title is its first heading.
-- The headings' ids are the ones GitHub gives (pandoc's
-- gfm_auto_identifiers), so a link that works on the Markdown works here.

local LATIN = {
  ["а"] = "a", ["б"] = "b", ["в"] = "v", ["г"] = "g", ["д"] = "d",
  ["е"] = "e", ["ё"] = "e", ["ж"] = "zh", ["з"] = "z", ["и"] = "i",
  ["й"] = "j", ["к"] = "k", ["л"] = "l", ["м"] = "m", ["н"] = "n",
  ["о"] = "o", ["п"] = "p", ["р"] = "r", ["с"] = "s", ["т"] = "t",
  ["у"] = "u", ["ф"] = "f", ["х"] = "h", ["ц"] = "c", ["ч"] = "ch",
  ["ш"] = "sh", ["щ"] = "shch", ["ъ"] = "", ["ы"] = "y", ["ь"] = "",
  ["э"] = "e", ["ю"] = "yu", ["я"] = "ya",
}

local function unescape(text)
  return (text:gsub("%%(%x%x)", function(hex) return string.char(tonumber(hex, 16)) end))
end

-- The ASCII id of a heading's GitHub id: Cyrillic letters spelt in Latin
-- ones, any other letter beyond ASCII as u and its code point; an id that
-- would not begin with a letter gets "s-" in front (HTML 4 names begin with
-- one).
local function ascii_id(id)
  local out = {}
  for _, code in utf8.codes(unescape(id)) do
    local char = utf8.char(code)
    if code < 128 then
      out[#out + 1] = char
    else
      local lower = LATIN[char] or LATIN[utf8.char(code + 32)]
      if code == 0x401 then lower = "e" end
      out[#out + 1] = lower or string.format("u%x", code)
    end
  end
  local result = table.concat(out)
  if not result:match("^[A-Za-z]") then result = "s-" .. result end
  return result
end

local function html_target(target)
  if target:match("^#") then
    return "#" .. ascii_id(target:sub(2))
  end
  local page, section = target:match("^([%w_%.%-]+)%.md(#?.*)$")
  if page and not target:match("^%a+:") then
    if section ~= "" then section = "#" .. ascii_id(section:sub(2)) end
    return page .. ".html" .. section
  end
  return target
end

local title

return {
  {
    Header = function(header)
      if header.identifier ~= "" then header.identifier = ascii_id(header.identifier) end
      if not title and header.level == 1 then title = pandoc.utils.stringify(header.content) end
      return header
    end,
    Link = function(link)
      local target = html_target(link.target)
      -- A link that shows the page's file name shows the name it has here.
      if target ~= link.target and pandoc.utils.stringify(link.content) == link.target then
        link.content = { pandoc.Str(target) }
      end
      link.target = target
      return link
    end,
  },
  {
    Meta = function(meta)
      if title and not meta.pagetitle then meta.pagetitle = title end
      return meta
    end,
  },
}
