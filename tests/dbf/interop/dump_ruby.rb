#!/usr/bin/ruby
# Prints the live records of a DBF table as JSON, read by ruby-dbf (the same JSON as
# dump_python.py: trimmed text, "YYYY-MM-DD" dates, bytes as {"hex": ...}).
require 'dbf'
require 'json'
require 'date'

# Text must reach the JSON intact whatever the locale of the test run.
Encoding.default_external = Encoding::UTF_8

def normalise(value)
  case value
  when nil then nil
  when true, false, Integer then value
  when Float then value.finite? ? value : value.to_s
  when DateTime then value.strftime('%Y-%m-%d %H:%M:%S')
  when Date then value.strftime('%Y-%m-%d')
  when String
    text = value.dup
    text = text.encode('UTF-8') unless text.encoding == Encoding::ASCII_8BIT
    text.force_encoding('UTF-8')
    text.valid_encoding? ? text.sub(/ +\z/, '') : { 'hex' => value.unpack1('H*') }
  else value.to_s
  end
end

begin
  table = DBF::Table.new(ARGV[0])
  fields = table.columns.map { |column| column.name.upcase }
  records = []
  table.each do |record|
    next if record.nil? # deleted
    records << table.columns.map { |column| normalise(record[column.name]) }
  end
  puts JSON.generate({ 'fields' => fields, 'records' => records })
rescue StandardError => e
  puts JSON.generate({ 'error' => "#{e.class}: #{e.message}" })
end
